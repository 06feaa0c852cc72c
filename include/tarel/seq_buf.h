/* A bounded text buffer owned by the caller.
 *
 * An append either fits completely or marks the buffer overflowed (len =
 * size + 1) and counts for nothing; the state sticks until the caller
 * clears the buffer, so a consumer can tell that output was lost and
 * retry with a larger buffer.  One writer at a time: the caller
 * serialises. */
#ifndef _TAREL_SEQ_BUF_H
#define _TAREL_SEQ_BUF_H

#include <tarel/compiler.h>
#include <tarel/stdarg.h>
#include <tarel/types.h>

struct seq_file;

struct seq_buf {
	char *buffer;
	size_t size;
	size_t len;
	loff_t readpos;
};

static inline void seq_buf_clear(struct seq_buf *s)
{
	s->len = 0;
	s->readpos = 0;
}

static inline void seq_buf_init(struct seq_buf *s, char *buf, unsigned int size)
{
	s->buffer = buf;
	s->size = size;
	seq_buf_clear(s);
}

static inline bool seq_buf_has_overflowed(struct seq_buf *s)
{
	return s->len > s->size;
}

static inline void seq_buf_set_overflow(struct seq_buf *s)
{
	s->len = s->size + 1;
}

/* Room left; 0 once overflowed. */
static inline unsigned int seq_buf_buffer_left(struct seq_buf *s)
{
	if (seq_buf_has_overflowed(s))
		return 0;
	return s->size - s->len;
}

/* Bytes of content: never more than the buffer holds. */
static inline unsigned int seq_buf_used(struct seq_buf *s)
{
	return s->len < s->size ? s->len : s->size;
}

extern "C" {
__printf(2, 3) int seq_buf_printf(struct seq_buf *s, const char *fmt, ...);
__printf(2, 0) int seq_buf_vprintf(struct seq_buf *s, const char *fmt, va_list args);
int seq_buf_bprintf(struct seq_buf *s, const char *fmt, const u32 *binary);
int seq_buf_print_seq(struct seq_file *m, struct seq_buf *s);
int seq_buf_to_user(struct seq_buf *s, char __user *ubuf, int cnt);
int seq_buf_puts(struct seq_buf *s, const char *str);
int seq_buf_putc(struct seq_buf *s, unsigned char c);
int seq_buf_putmem(struct seq_buf *s, const void *mem, unsigned int len);
int seq_buf_putmem_hex(struct seq_buf *s, const void *mem, unsigned int len);
}

#endif
