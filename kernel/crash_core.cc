/* The crash-dump information note's text.
 *
 * Only the text is kept for now; the note that wraps it and its
 * publication to the crash kernel come with crash-dump support. */
#include <tarel/crash_core.h>
#include <tarel/kernel.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

extern "C" {

char vmcoreinfo_data[VMCOREINFO_BYTES];
size_t vmcoreinfo_size;

void vmcoreinfo_append_str(const char *fmt, ...)
{
	va_list args;
	char buf[0x50];
	size_t r;

	va_start(args, fmt);
	r = vscnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);

	r = min(r, (size_t)VMCOREINFO_BYTES - vmcoreinfo_size);
	memcpy(&vmcoreinfo_data[vmcoreinfo_size], buf, r);
	vmcoreinfo_size += r;
}

} /* extern "C" */
