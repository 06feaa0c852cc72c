/* The crash-dump information note read by dump tools. */
#ifndef _TAREL_CRASH_CORE_H
#define _TAREL_CRASH_CORE_H

#include <tarel/compiler.h>
#include <tarel/types.h>

#define VMCOREINFO_BYTES 4096

extern "C" {
/* Formats at most 80 characters and appends them to the note. */
__printf(1, 2) void vmcoreinfo_append_str(const char *fmt, ...);
}

#define VMCOREINFO_SYMBOL(name) vmcoreinfo_append_str("SYMBOL(%s)=%lx\n", #name, (unsigned long)&name)
#define VMCOREINFO_STRUCT_SIZE(name)                                             \
	vmcoreinfo_append_str("SIZE(%s)=%lu\n", #name, (unsigned long)sizeof(struct name))
#define VMCOREINFO_OFFSET(name, field)                                           \
	vmcoreinfo_append_str("OFFSET(%s.%s)=%lu\n", #name, #field,              \
			      (unsigned long)offsetof(struct name, field))

#endif
