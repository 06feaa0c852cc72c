/* Sequential files.
 *
 * Temporary: until the VFS lands this holds only the output side, appends
 * into the caller's buffer with the overflow rule; the VFS replaces it
 * with the iterator, reads and seeks. */

#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/seq_file.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

static void seq_set_overflow(struct seq_file *m)
{
	m->count = m->size;
}

extern "C" {

void seq_vprintf(struct seq_file *m, const char *f, va_list args)
{
	if (m->count < m->size) {
		int len = vsnprintf(m->buf + m->count, m->size - m->count, f, args);

		if (m->count + len < m->size) {
			m->count += len;
			return;
		}
	}
	seq_set_overflow(m);
}
EXPORT_SYMBOL(seq_vprintf);

void seq_printf(struct seq_file *m, const char *f, ...)
{
	va_list args;

	va_start(args, f);
	seq_vprintf(m, f, args);
	va_end(args);
}
EXPORT_SYMBOL(seq_printf);

void seq_putc(struct seq_file *m, char c)
{
	if (m->count >= m->size)
		return;
	m->buf[m->count++] = c;
}
EXPORT_SYMBOL(seq_putc);

void seq_puts(struct seq_file *m, const char *s)
{
	size_t len = strlen(s);

	if (m->count + len >= m->size) {
		seq_set_overflow(m);
		return;
	}
	memcpy(m->buf + m->count, s, len);
	m->count += len;
}
EXPORT_SYMBOL(seq_puts);

int seq_write(struct seq_file *seq, const void *data, size_t len)
{
	if (seq->count + len < seq->size) {
		memcpy(seq->buf + seq->count, data, len);
		seq->count += len;
		return 0;
	}
	seq_set_overflow(seq);
	return -1;
}
EXPORT_SYMBOL(seq_write);

/* Temporary: the dentry and inode caches behind sequential files come
 * with the VFS. */
void seq_file_init(void)
{
}

} /* extern "C" */
