/* stb's PNG writer for the Windows build, compiled from libstb-dev's header: on Linux
 * Debian's libstb holds it. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
