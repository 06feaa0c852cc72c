/* The byte FIFO's shared core.
 *
 * Every copy is two pieces, the part from the index's offset to the end
 * of the buffer and the rest from its start; the index moves only after
 * the copy (a write barrier between them), so the other side never sees
 * an index that runs ahead of the data. */
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/kfifo.h>
#include <tarel/log2.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>

#include <asm/barrier.h>

static unsigned int kfifo_unused(struct __kfifo *fifo)
{
	return (fifo->mask + 1) - (fifo->in - fifo->out);
}

static char *fifo_bytes(struct __kfifo *fifo)
{
	return static_cast<char *>(fifo->data);
}

/* Offset, size and length in bytes for a copy of len elements at off. */
struct fifo_span {
	unsigned int off, size, len, first;
};

static fifo_span span(struct __kfifo *fifo, unsigned int len, unsigned int off)
{
	fifo_span s = { off & fifo->mask, fifo->mask + 1, len, 0 };

	if (fifo->esize != 1) {
		s.off *= fifo->esize;
		s.size *= fifo->esize;
		s.len *= fifo->esize;
	}
	s.first = min(s.len, s.size - s.off);
	return s;
}

static void kfifo_copy_in(struct __kfifo *fifo, const void *src, unsigned int len, unsigned int off)
{
	fifo_span s = span(fifo, len, off);

	memcpy(fifo_bytes(fifo) + s.off, src, s.first);
	memcpy(fifo_bytes(fifo), static_cast<const char *>(src) + s.first, s.len - s.first);
	/* The data before the index that publishes it. */
	smp_wmb();
}

static void kfifo_copy_out(struct __kfifo *fifo, void *dst, unsigned int len, unsigned int off)
{
	fifo_span s = span(fifo, len, off);

	memcpy(dst, fifo_bytes(fifo) + s.off, s.first);
	memcpy(static_cast<char *>(dst) + s.first, fifo_bytes(fifo), s.len - s.first);
	/* Reading finishes before the index frees the room. */
	smp_wmb();
}

/* Returns the elements not copied: a partly copied element counts as not
 * copied; *copied gets the bytes of the whole elements. */
static unsigned long kfifo_copy_from_user(struct __kfifo *fifo, const void __user *from,
					  unsigned int len, unsigned int off, unsigned int *copied)
{
	fifo_span s = span(fifo, len, off);
	unsigned long ret;

	ret = copy_from_user(fifo_bytes(fifo) + s.off, from, s.first);
	if (unlikely(ret)) {
		ret = DIV_ROUND_UP(ret + s.len - s.first, fifo->esize);
	} else {
		ret = copy_from_user(fifo_bytes(fifo), (const char __user *)from + s.first,
				     s.len - s.first);
		if (unlikely(ret))
			ret = DIV_ROUND_UP(ret, fifo->esize);
	}
	smp_wmb();
	*copied = s.len - ret * fifo->esize;
	return ret;
}

static unsigned long kfifo_copy_to_user(struct __kfifo *fifo, void __user *to, unsigned int len,
					unsigned int off, unsigned int *copied)
{
	fifo_span s = span(fifo, len, off);
	unsigned long ret;

	ret = copy_to_user(to, fifo_bytes(fifo) + s.off, s.first);
	if (unlikely(ret)) {
		ret = DIV_ROUND_UP(ret + s.len - s.first, fifo->esize);
	} else {
		ret = copy_to_user((char __user *)to + s.first, fifo_bytes(fifo), s.len - s.first);
		if (unlikely(ret))
			ret = DIV_ROUND_UP(ret, fifo->esize);
	}
	smp_wmb();
	*copied = s.len - ret * fifo->esize;
	return ret;
}

/* The record header: little-endian, split over the ring like data. */
static unsigned int __kfifo_peek_n(struct __kfifo *fifo, size_t recsize)
{
	const unsigned char *data = static_cast<const unsigned char *>(fifo->data);
	unsigned int l = data[fifo->out & fifo->mask];

	if (recsize > 1)
		l |= data[(fifo->out + 1) & fifo->mask] << 8;
	return l;
}

static void __kfifo_poke_n(struct __kfifo *fifo, unsigned int n, size_t recsize)
{
	unsigned char *data = static_cast<unsigned char *>(fifo->data);

	data[fifo->in & fifo->mask] = (unsigned char)n;
	if (recsize > 1)
		data[(fifo->in + 1) & fifo->mask] = (unsigned char)(n >> 8);
}

extern "C" {

int __kfifo_alloc(struct __kfifo *fifo, unsigned int size, size_t esize, gfp_t gfp_mask)
{
	/* Rounded in 64 bits: sizes above 2^31 round to 2^32 elements, which
	 * no allocation can hold. */
	unsigned long n = size ? roundup_pow_of_two(size) : 0;

	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = (unsigned int)esize;

	if (n < 2) {
		fifo->data = nullptr;
		fifo->mask = 0;
		return -EINVAL;
	}
	fifo->data = n > 0x80000000UL ? nullptr : kmalloc_array(esize, n, gfp_mask);
	if (!fifo->data) {
		fifo->mask = 0;
		return -ENOMEM;
	}
	fifo->mask = (unsigned int)(n - 1);
	return 0;
}
EXPORT_SYMBOL(__kfifo_alloc);

void __kfifo_free(struct __kfifo *fifo)
{
	kfree(fifo->data);
	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = 0;
	fifo->data = nullptr;
	fifo->mask = 0;
}
EXPORT_SYMBOL(__kfifo_free);

int __kfifo_init(struct __kfifo *fifo, void *buffer, unsigned int size, size_t esize)
{
	size = esize ? (unsigned int)(size / esize) : 0;
	if (size && !is_power_of_2(size))
		size = (unsigned int)rounddown_pow_of_two(size);

	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = (unsigned int)esize;
	fifo->data = buffer;

	if (size < 2) {
		fifo->mask = 0;
		return -EINVAL;
	}
	fifo->mask = size - 1;
	return 0;
}
EXPORT_SYMBOL(__kfifo_init);

unsigned int __kfifo_in(struct __kfifo *fifo, const void *buf, unsigned int len)
{
	unsigned int l = kfifo_unused(fifo);

	if (len > l)
		len = l;
	kfifo_copy_in(fifo, buf, len, fifo->in);
	fifo->in += len;
	return len;
}
EXPORT_SYMBOL(__kfifo_in);

unsigned int __kfifo_out_peek(struct __kfifo *fifo, void *buf, unsigned int len)
{
	unsigned int l = fifo->in - fifo->out;

	if (len > l)
		len = l;
	kfifo_copy_out(fifo, buf, len, fifo->out);
	return len;
}
EXPORT_SYMBOL(__kfifo_out_peek);

unsigned int __kfifo_out(struct __kfifo *fifo, void *buf, unsigned int len)
{
	len = __kfifo_out_peek(fifo, buf, len);
	fifo->out += len;
	return len;
}
EXPORT_SYMBOL(__kfifo_out);

/* len is in bytes; only whole elements stay after a fault.  May sleep. */
int __kfifo_from_user(struct __kfifo *fifo, const void __user *from, unsigned long len,
		      unsigned int *copied)
{
	unsigned int l = kfifo_unused(fifo);
	int err = 0;

	if (fifo->esize != 1)
		len /= fifo->esize;
	if (len > l)
		len = l;

	unsigned long ret = kfifo_copy_from_user(fifo, from, (unsigned int)len, fifo->in, copied);
	if (unlikely(ret)) {
		len -= ret;
		err = -EFAULT;
	}
	fifo->in += (unsigned int)len;
	return err;
}
EXPORT_SYMBOL(__kfifo_from_user);

int __kfifo_to_user(struct __kfifo *fifo, void __user *to, unsigned long len, unsigned int *copied)
{
	unsigned int l = fifo->in - fifo->out;
	int err = 0;

	if (fifo->esize != 1)
		len /= fifo->esize;
	if (len > l)
		len = l;

	unsigned long ret = kfifo_copy_to_user(fifo, to, (unsigned int)len, fifo->out, copied);
	if (unlikely(ret)) {
		len -= ret;
		err = -EFAULT;
	}
	fifo->out += (unsigned int)len;
	return err;
}
EXPORT_SYMBOL(__kfifo_to_user);

unsigned int __kfifo_max_r(unsigned int len, size_t recsize)
{
	unsigned int max = (1U << (recsize << 3)) - 1;

	return len > max ? max : len;
}
EXPORT_SYMBOL(__kfifo_max_r);

unsigned int __kfifo_len_r(struct __kfifo *fifo, size_t recsize)
{
	return __kfifo_peek_n(fifo, recsize);
}
EXPORT_SYMBOL(__kfifo_len_r);

/* A record longer than the header can describe is cut to the largest
 * length rather than stored with a wrong header, which would corrupt
 * every record after it; the result is the length stored. */
unsigned int __kfifo_in_r(struct __kfifo *fifo, const void *buf, unsigned int len, size_t recsize)
{
	len = __kfifo_max_r(len, recsize);
	if (len + recsize > kfifo_unused(fifo))
		return 0;

	__kfifo_poke_n(fifo, len, recsize);
	kfifo_copy_in(fifo, buf, len, fifo->in + (unsigned int)recsize);
	fifo->in += len + (unsigned int)recsize;
	return len;
}
EXPORT_SYMBOL(__kfifo_in_r);

static unsigned int kfifo_out_copy_r(struct __kfifo *fifo, void *buf, unsigned int len,
				     size_t recsize, unsigned int *n)
{
	*n = __kfifo_peek_n(fifo, recsize);
	if (len > *n)
		len = *n;
	kfifo_copy_out(fifo, buf, len, fifo->out + (unsigned int)recsize);
	return len;
}

unsigned int __kfifo_out_peek_r(struct __kfifo *fifo, void *buf, unsigned int len, size_t recsize)
{
	unsigned int n;

	if (fifo->in == fifo->out)
		return 0;
	return kfifo_out_copy_r(fifo, buf, len, recsize, &n);
}
EXPORT_SYMBOL(__kfifo_out_peek_r);

/* The whole record is consumed even when len took only part of it. */
unsigned int __kfifo_out_r(struct __kfifo *fifo, void *buf, unsigned int len, size_t recsize)
{
	unsigned int n;

	if (fifo->in == fifo->out)
		return 0;
	len = kfifo_out_copy_r(fifo, buf, len, recsize, &n);
	fifo->out += n + (unsigned int)recsize;
	return len;
}
EXPORT_SYMBOL(__kfifo_out_r);

void __kfifo_skip_r(struct __kfifo *fifo, size_t recsize)
{
	unsigned int n = __kfifo_peek_n(fifo, recsize);

	fifo->out += n + (unsigned int)recsize;
}
EXPORT_SYMBOL(__kfifo_skip_r);

/* A fault stores nothing: the record is published only when complete. */
int __kfifo_from_user_r(struct __kfifo *fifo, const void __user *from, unsigned long len,
			unsigned int *copied, size_t recsize)
{
	len = __kfifo_max_r(len > UINT_MAX ? UINT_MAX : (unsigned int)len, recsize);
	if (len + recsize > kfifo_unused(fifo)) {
		*copied = 0;
		return 0;
	}

	__kfifo_poke_n(fifo, (unsigned int)len, recsize);
	unsigned long ret = kfifo_copy_from_user(fifo, from, (unsigned int)len,
						 fifo->in + (unsigned int)recsize, copied);
	if (unlikely(ret)) {
		*copied = 0;
		return -EFAULT;
	}
	fifo->in += (unsigned int)(len + recsize);
	return 0;
}
EXPORT_SYMBOL(__kfifo_from_user_r);

/* A fault keeps the record for another try. */
int __kfifo_to_user_r(struct __kfifo *fifo, void __user *to, unsigned long len,
		      unsigned int *copied, size_t recsize)
{
	if (fifo->in == fifo->out) {
		*copied = 0;
		return 0;
	}

	unsigned int n = __kfifo_peek_n(fifo, recsize);
	if (len > n)
		len = n;

	unsigned long ret = kfifo_copy_to_user(fifo, to, (unsigned int)len,
					       fifo->out + (unsigned int)recsize, copied);
	if (unlikely(ret)) {
		*copied = 0;
		return -EFAULT;
	}
	fifo->out += n + (unsigned int)recsize;
	return 0;
}
EXPORT_SYMBOL(__kfifo_to_user_r);

void __kfifo_dma_in_finish_r(struct __kfifo *fifo, unsigned int len, size_t recsize)
{
	len = __kfifo_max_r(len, recsize);
	__kfifo_poke_n(fifo, len, recsize);
	fifo->in += len + (unsigned int)recsize;
}
EXPORT_SYMBOL(__kfifo_dma_in_finish_r);

void __kfifo_dma_out_finish_r(struct __kfifo *fifo, size_t recsize)
{
	__kfifo_skip_r(fifo, recsize);
}
EXPORT_SYMBOL(__kfifo_dma_out_finish_r);

} /* extern "C" */
