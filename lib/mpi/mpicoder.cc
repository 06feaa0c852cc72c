/* Numbers from and to big-endian byte strings: flat buffers, buffers with
 * a 16-bit bit-count header, and scatter lists.  Input is untrusted: no
 * number of more than MAX_EXTERN_MPI_BITS bits is read, and nothing
 * outside the given bytes is touched. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/printk.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>

#include "mpi-internal.h"

/* Fills the limbs of a (nbytes > 0 significant bytes, the first one
 * non-zero) from a byte source, most significant byte first. */
template <typename NextByte>
static void mpi_fill_limbs(MPI a, unsigned nbytes, NextByte next_byte)
{
	const unsigned nlimbs = DIV_ROUND_UP(nbytes, BYTES_PER_MPI_LIMB);
	/* The top limb takes the bytes beyond a whole number of limbs. */
	unsigned partial = nbytes % BYTES_PER_MPI_LIMB;
	unsigned in_limb = partial ? partial : BYTES_PER_MPI_LIMB;

	for (int i = nlimbs - 1; i >= 0; i--) {
		mpi_limb_t a_limb = 0;

		for (unsigned j = 0; j < in_limb; j++)
			a_limb = (a_limb << 8) | next_byte();
		a->d[i] = a_limb;
		in_limb = BYTES_PER_MPI_LIMB;
	}
	a->nlimbs = nlimbs;
}

/* The number of nbytes significant bytes (first one non-zero, or none);
 * NULL when it is too large or memory runs out. */
template <typename NextByte>
static MPI mpi_read_significant(unsigned nbytes, u8 first, NextByte next_byte)
{
	MPI val;

	/* The limit is checked on whole bytes, before the top byte's
	 * leading zero bits are discounted. */
	if ((u64)nbytes * 8 > MAX_EXTERN_MPI_BITS) {
		pr_info("MPI: mpi too large (%u bits)\n", nbytes * 8);
		return nullptr;
	}

	val = mpi_alloc(DIV_ROUND_UP(nbytes, BYTES_PER_MPI_LIMB));
	if (!val)
		return nullptr;
	if (!nbytes)
		return val;

	val->nbits = nbytes * 8 - (count_leading_zeros(first) - (BITS_PER_MPI_LIMB - 8));
	mpi_fill_limbs(val, nbytes, next_byte);
	return val;
}

/* A byte cursor over a scatter list, within a given total. */
struct sg_byte_cursor {
	struct scatterlist *sg;
	unsigned int off;

	u8 next()
	{
		while (off >= sg->length) {
			sg = sg_next(sg);
			off = 0;
		}
		return ((const u8 *)sg_virt(sg))[off++];
	}

	void put(u8 b)
	{
		while (off >= sg->length) {
			sg = sg_next(sg);
			off = 0;
		}
		((u8 *)sg_virt(sg))[off++] = b;
	}
};

extern "C" {

MPI mpi_read_raw_data(const void *xbuffer, size_t nbytes)
{
	const u8 *buffer = (const u8 *)xbuffer;

	while (nbytes > 0 && buffer[0] == 0) {
		buffer++;
		nbytes--;
	}
	if (nbytes > MAX_EXTERN_MPI_BITS / 8) {
		pr_info("MPI: mpi too large (%u bits)\n",
			(unsigned)min_t(u64, (u64)nbytes * 8, UINT_MAX));
		return nullptr;
	}

	return mpi_read_significant((unsigned)nbytes, nbytes ? buffer[0] : 0,
				    [&]() { return *buffer++; });
}
EXPORT_SYMBOL_GPL(mpi_read_raw_data);

MPI mpi_read_from_buffer(const void *xbuffer, unsigned *ret_nread)
{
	const u8 *buffer = (const u8 *)xbuffer;
	unsigned int nbits, nbytes;
	MPI val;

	if (*ret_nread < 2)
		return (MPI)ERR_PTR(-EINVAL);
	nbits = buffer[0] << 8 | buffer[1];

	if (nbits > MAX_EXTERN_MPI_BITS) {
		pr_info("MPI: mpi too large (%u bits)\n", nbits);
		return (MPI)ERR_PTR(-EINVAL);
	}

	nbytes = DIV_ROUND_UP(nbits, 8);
	if (nbytes + 2 > *ret_nread) {
		pr_info("MPI: mpi larger than buffer nbytes=%u ret_nread=%u\n", nbytes, *ret_nread);
		return (MPI)ERR_PTR(-EINVAL);
	}

	val = mpi_read_raw_data(buffer + 2, nbytes);
	if (!val)
		return (MPI)ERR_PTR(-ENOMEM);

	*ret_nread = nbytes + 2;
	return val;
}
EXPORT_SYMBOL_GPL(mpi_read_from_buffer);

MPI mpi_read_raw_from_sgl(struct scatterlist *sgl, unsigned int nbytes)
{
	struct sg_byte_cursor cur = { sgl, 0 };
	unsigned int lzeros = 0;
	u8 first = 0;

	if (sg_nents_for_len(sgl, nbytes) < 0)
		return nullptr;

	/* Leading zero bytes may span fragments. */
	while (lzeros < nbytes) {
		struct sg_byte_cursor at = cur;

		first = cur.next();
		if (first) {
			cur = at;
			break;
		}
		lzeros++;
	}
	nbytes -= lzeros;

	return mpi_read_significant(nbytes, first, [&]() { return cur.next(); });
}
EXPORT_SYMBOL_GPL(mpi_read_raw_from_sgl);

int mpi_read_buffer(MPI a, u8 *buf, unsigned buf_len, unsigned *nbytes, int *sign)
{
	unsigned int n = mpi_get_size(a);
	unsigned int lzeros = 0;

	if (!buf || !nbytes)
		return -EINVAL;

	/* Leading zero bytes of the stored limbs, whole zero limbs counting
	 * eight each. */
	for (int i = a->nlimbs - 1; i >= 0; i--) {
		if (a->d[i]) {
			lzeros += count_leading_zeros(a->d[i]) / 8;
			break;
		}
		lzeros += BYTES_PER_MPI_LIMB;
	}
	n -= lzeros;

	if (buf_len < n) {
		*nbytes = n;
		return -EOVERFLOW;
	}

	if (sign)
		*sign = a->sign;

	u8 *p = buf + n;
	for (unsigned int i = 0; i < n; i++) {
		mpi_limb_t limb = a->d[i / BYTES_PER_MPI_LIMB];
		*--p = (u8)(limb >> (8 * (i % BYTES_PER_MPI_LIMB)));
	}
	*nbytes = n;
	return 0;
}
EXPORT_SYMBOL_GPL(mpi_read_buffer);

void *mpi_get_buffer(MPI a, unsigned *nbytes, int *sign)
{
	unsigned int n;
	u8 *buf;

	if (!nbytes)
		return nullptr;

	n = mpi_get_size(a);
	if (!n)
		n++;

	buf = (u8 *)kmalloc(n, GFP_KERNEL);
	if (!buf)
		return nullptr;

	if (mpi_read_buffer(a, buf, n, nbytes, sign)) {
		kfree(buf);
		return nullptr;
	}
	return buf;
}
EXPORT_SYMBOL_GPL(mpi_get_buffer);

int mpi_write_to_sgl(MPI a, struct scatterlist *sgl, unsigned nbytes, int *sign)
{
	const unsigned int n = mpi_get_size(a);
	struct sg_byte_cursor cur = { sgl, 0 };

	if (nbytes < n)
		return -EOVERFLOW;
	if (sg_nents_for_len(sgl, nbytes) < 0)
		return -EINVAL;

	if (sign)
		*sign = a->sign;

	for (unsigned int i = n; i < nbytes; i++)
		cur.put(0);
	for (int i = a->nlimbs - 1; i >= 0; i--) {
		mpi_limb_t limb = a->d[i];

		for (int shift = BITS_PER_MPI_LIMB - 8; shift >= 0; shift -= 8)
			cur.put((u8)(limb >> shift));
	}
	return 0;
}
EXPORT_SYMBOL_GPL(mpi_write_to_sgl);

} /* extern "C" */
