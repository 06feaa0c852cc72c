/* Searches of the raw boot command line, usable before any of the
 * parameter machinery runs (and before the command line is copied). */
#ifndef _ASM_X86_CMDLINE_H
#define _ASM_X86_CMDLINE_H

extern "C" {
/* 1-based position of the first word equal to option, 0 if none, -1 for a
 * NULL command line. */
int cmdline_find_option_bool(const char *cmdline, const char *option);
/* Copies the value of the last "option=value" word into buffer (at most
 * bufsize - 1 bytes, terminated); returns the value's full length, or -1
 * when the option is absent or the command line is NULL. */
int cmdline_find_option(const char *cmdline, const char *option, char *buffer, int bufsize);
}

#endif
