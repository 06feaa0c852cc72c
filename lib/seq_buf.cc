/* Sequence buffers: appends that fit whole or overflow the buffer.
 *
 * Formatted text needs one byte to spare (its terminator), so a text that
 * exactly fills the room counts as overflow; puts stores the terminator
 * but does not count it; putc and putmem need no spare byte. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/hex.h>
#include <tarel/kernel.h>
#include <tarel/seq_buf.h>
#include <tarel/seq_file.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

/* Hex output in words of at most this many bytes. */
#define HEX_CHUNK 8

static bool seq_buf_can_fit(struct seq_buf *s, size_t len)
{
	return s->len + len <= s->size;
}

extern "C" {

int seq_buf_print_seq(struct seq_file *m, struct seq_buf *s)
{
	return seq_write(m, s->buffer, seq_buf_used(s));
}
EXPORT_SYMBOL(seq_buf_print_seq);

int seq_buf_vprintf(struct seq_buf *s, const char *fmt, va_list args)
{
	WARN_ON(s->size == 0);

	if (s->len < s->size) {
		int len = vsnprintf(s->buffer + s->len, s->size - s->len, fmt, args);

		if (s->len + len < s->size) {
			s->len += len;
			return 0;
		}
	}
	seq_buf_set_overflow(s);
	return -1;
}
EXPORT_SYMBOL(seq_buf_vprintf);

int seq_buf_printf(struct seq_buf *s, const char *fmt, ...)
{
	va_list ap;
	int ret;

	va_start(ap, fmt);
	ret = seq_buf_vprintf(s, fmt, ap);
	va_end(ap);
	return ret;
}
EXPORT_SYMBOL(seq_buf_printf);

/* A binary capture (vbin_printf) rendered with its format. */
int seq_buf_bprintf(struct seq_buf *s, const char *fmt, const u32 *binary)
{
	WARN_ON(s->size == 0);

	if (s->len < s->size) {
		int ret = bstr_printf(s->buffer + s->len, s->size - s->len, fmt, binary);

		if (s->len + ret < s->size) {
			s->len += ret;
			return 0;
		}
	}
	seq_buf_set_overflow(s);
	return -1;
}
EXPORT_SYMBOL(seq_buf_bprintf);

int seq_buf_puts(struct seq_buf *s, const char *str)
{
	size_t len = strlen(str) + 1;

	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, len)) {
		memcpy(s->buffer + s->len, str, len);
		s->len += len - 1;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}
EXPORT_SYMBOL(seq_buf_puts);

int seq_buf_putc(struct seq_buf *s, unsigned char c)
{
	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, 1)) {
		s->buffer[s->len++] = c;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}
EXPORT_SYMBOL(seq_buf_putc);

int seq_buf_putmem(struct seq_buf *s, const void *mem, unsigned int len)
{
	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, len)) {
		memcpy(s->buffer + s->len, mem, len);
		s->len += len;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}
EXPORT_SYMBOL(seq_buf_putmem);

/* Each chunk is written last byte first, so a little-endian value reads
 * as a number, and ends with a space. */
int seq_buf_putmem_hex(struct seq_buf *s, const void *mem, unsigned int len)
{
	const unsigned char *data = static_cast<const unsigned char *>(mem);

	WARN_ON(s->size == 0);
	while (len) {
		unsigned int n = min(len, (unsigned int)HEX_CHUNK);
		char hex[HEX_CHUNK * 2 + 1];
		unsigned int j = 0;

		for (unsigned int i = n; i-- > 0;) {
			hex[j++] = hex_asc_hi(data[i]);
			hex[j++] = hex_asc_lo(data[i]);
		}
		hex[j++] = ' ';

		seq_buf_putmem(s, hex, j);
		if (seq_buf_has_overflowed(s))
			return -1;
		len -= n;
		data += n;
	}
	return 0;
}
EXPORT_SYMBOL(seq_buf_putmem_hex);

/* Copies the next part of the content after what earlier calls took.
 * May sleep. */
int seq_buf_to_user(struct seq_buf *s, char __user *ubuf, int cnt)
{
	if (!cnt)
		return 0;

	size_t len = seq_buf_used(s);
	if (len <= (size_t)s->readpos)
		return -EBUSY;
	len -= s->readpos;
	if ((size_t)cnt > len)
		cnt = (int)len;

	unsigned long ret = copy_to_user(ubuf, s->buffer + s->readpos, cnt);
	if (ret == (unsigned long)cnt)
		return -EFAULT;
	cnt -= (int)ret;
	s->readpos += cnt;
	return cnt;
}
EXPORT_SYMBOL(seq_buf_to_user);

} /* extern "C" */
