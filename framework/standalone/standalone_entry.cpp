// main() of every standalone program: hands the product's description to the host.
#include "framework/plugin/plugin.h"
#include "framework/standalone/standalone.h"

int main(int argc, char** argv) {
  return brimholt::standalone::run(brimholt::plugin::product_description(), argc, argv);
}
