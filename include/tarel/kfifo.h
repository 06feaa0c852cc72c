/* The byte FIFO's shared core: a single-producer, single-consumer ring of
 * fixed-size elements, or of variable-length records each behind a 1- or
 * 2-byte little-endian length.
 *
 * in and out count every element ever put in and taken out; they wrap
 * freely at 2^32 because the size (a power of two) divides it, so the fill
 * is in - out in unsigned arithmetic.  The producer writes only in and the
 * free part, the consumer only out and the stored part; an index moves
 * only after its data is complete, so one of each needs no lock. */
#ifndef _TAREL_KFIFO_H
#define _TAREL_KFIFO_H

#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/types.h>

struct __kfifo {
	unsigned int in;
	unsigned int out;
	unsigned int mask;
	unsigned int esize;
	void *data;
};

extern "C" {
[[nodiscard]] int __kfifo_alloc(struct __kfifo *fifo, unsigned int size, size_t esize,
				gfp_t gfp_mask);
void __kfifo_free(struct __kfifo *fifo);
[[nodiscard]] int __kfifo_init(struct __kfifo *fifo, void *buffer, unsigned int size,
			       size_t esize);

unsigned int __kfifo_in(struct __kfifo *fifo, const void *buf, unsigned int len);
unsigned int __kfifo_out(struct __kfifo *fifo, void *buf, unsigned int len);
unsigned int __kfifo_out_peek(struct __kfifo *fifo, void *buf, unsigned int len);
[[nodiscard]] int __kfifo_from_user(struct __kfifo *fifo, const void __user *from,
				    unsigned long len, unsigned int *copied);
[[nodiscard]] int __kfifo_to_user(struct __kfifo *fifo, void __user *to, unsigned long len,
				  unsigned int *copied);

unsigned int __kfifo_max_r(unsigned int len, size_t recsize);
unsigned int __kfifo_len_r(struct __kfifo *fifo, size_t recsize);
unsigned int __kfifo_in_r(struct __kfifo *fifo, const void *buf, unsigned int len,
			  size_t recsize);
unsigned int __kfifo_out_r(struct __kfifo *fifo, void *buf, unsigned int len, size_t recsize);
unsigned int __kfifo_out_peek_r(struct __kfifo *fifo, void *buf, unsigned int len,
				size_t recsize);
void __kfifo_skip_r(struct __kfifo *fifo, size_t recsize);
[[nodiscard]] int __kfifo_from_user_r(struct __kfifo *fifo, const void __user *from,
				      unsigned long len, unsigned int *copied, size_t recsize);
[[nodiscard]] int __kfifo_to_user_r(struct __kfifo *fifo, void __user *to, unsigned long len,
				    unsigned int *copied, size_t recsize);
void __kfifo_dma_in_finish_r(struct __kfifo *fifo, unsigned int len, size_t recsize);
void __kfifo_dma_out_finish_r(struct __kfifo *fifo, size_t recsize);
}

#endif
