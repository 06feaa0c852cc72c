/* The release and build identification of the image. */

#include <generated/compile.h>
#include <tarel/start_kernel.h>

extern "C" {
const char tarel_banner[] = "Tarel version " TAREL_RELEASE " (" TAREL_COMPILE_BY "@"
			    TAREL_COMPILE_HOST ") (" TAREL_COMPILER ") " TAREL_VERSION "\n";
}

#include <tarel/proc_ns.h>
#include <tarel/user_namespace.h>
#include <tarel/utsname.h>

extern "C" {
/* The names of the initial UTS namespace: the system's, the build's
 * release and version, the machine. */
struct uts_namespace init_uts_ns = {
	.kref = { .refcount = REFCOUNT_INIT(2) },
	.name = {
		.sysname = UTS_SYSNAME,
		.nodename = UTS_NODENAME,
		.release = TAREL_RELEASE,
		.version = TAREL_VERSION,
		.machine = UTS_MACHINE,
		.domainname = UTS_DOMAINNAME,
	},
	.user_ns = &init_user_ns,
	.ucounts = nullptr,
	.ns = { .stashed = ATOMIC64_INIT(0), .ops = nullptr, .inum = PROC_UTS_INIT_INO },
};
}
