/* The stb rectangle packer and TrueType rasteriser behind Dear ImGui's font atlas: on Linux
 * Debian's libstb holds these, for Windows they are compiled here from libstb-dev's headers. */
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
