/* The release and build identification of the image. */

#include <generated/compile.h>
#include <tarel/start_kernel.h>

extern "C" {
const char tarel_banner[] = "Tarel version " TAREL_RELEASE " (" TAREL_COMPILE_BY "@"
			    TAREL_COMPILE_HOST ") (" TAREL_COMPILER ") " TAREL_VERSION "\n";
}
