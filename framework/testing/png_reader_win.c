/* stb's image reader for the Windows build's render checks, compiled from libstb-dev's
 * header: on Linux Debian's libstb holds it. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
