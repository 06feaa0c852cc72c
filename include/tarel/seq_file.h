/* Sequential files: text built into a buffer one record at a time.
 *
 * Temporary: until the VFS lands only the output buffer is here (buffer,
 * size, count, and the appends with their overflow rule), so that library
 * code can print into one; the VFS replaces it with the full iterator and
 * file operations. */
#ifndef _TAREL_SEQ_FILE_H
#define _TAREL_SEQ_FILE_H

#include <tarel/compiler.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

struct seq_file {
	char *buf;
	size_t size;
	size_t from;
	size_t count;
	void *private_data;
};

/* A file's records: start positions on the record of index *pos (NULL
 * past the end), next moves on, stop ends a pass, show prints one. */
struct seq_operations {
	void *(*start)(struct seq_file *m, loff_t *pos);
	void (*stop)(struct seq_file *m, void *v);
	void *(*next)(struct seq_file *m, void *v, loff_t *pos);
	int (*show)(struct seq_file *m, void *v);
};

/* Output that does not fit marks the buffer overflowed (count = size), so
 * the file layer retries with a larger one. */
static inline bool seq_has_overflowed(struct seq_file *m)
{
	return m->count == m->size;
}

extern "C" {
__printf(2, 3) void seq_printf(struct seq_file *m, const char *fmt, ...);
__printf(2, 0) void seq_vprintf(struct seq_file *m, const char *fmt, va_list args);
void seq_putc(struct seq_file *m, char c);
void seq_puts(struct seq_file *m, const char *s);
/* 0 when the bytes fit with room to spare, else -1 and overflowed. */
int seq_write(struct seq_file *seq, const void *data, size_t len);
}

#endif
