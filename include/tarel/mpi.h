/* Multi-precision integers for the public-key algorithms: numbers held as
 * arrays of 64-bit limbs, least significant first, read from and written
 * to big-endian byte strings in flat buffers and scatter lists, compared,
 * and raised to a power modulo another.  Nothing here runs in constant
 * time.  Limb storage is always wiped when freed. */
#ifndef _TAREL_MPI_H
#define _TAREL_MPI_H

#include <tarel/types.h>

struct scatterlist;

typedef unsigned long mpi_limb_t;
typedef long mpi_limb_signed_t;
typedef mpi_limb_t *mpi_ptr_t;
typedef int mpi_size_t;

#define BYTES_PER_MPI_LIMB 8
#define BITS_PER_MPI_LIMB 64

/* No number of more bits is read from outside. */
#define MAX_EXTERN_MPI_BITS 16384

struct gcry_mpi {
	int alloced; /* limbs allocated in d */
	int nlimbs;  /* limbs in use; the top one is non-zero when normalised */
	int nbits;   /* bit length recorded when read from bytes */
	int sign;    /* non-zero for a negative number */
	unsigned flags; /* only the low three bits are valid */
	mpi_limb_t *d;
};

typedef struct gcry_mpi *MPI;

#define mpi_get_nlimbs(a) ((a)->nlimbs)
#define mpi_is_neg(a) ((a)->sign)

extern "C" {

MPI mpi_alloc(unsigned nlimbs);
void mpi_free(MPI a);
mpi_ptr_t mpi_alloc_limb_space(unsigned nlimbs);
void mpi_free_limb_space(mpi_ptr_t a);
void mpi_assign_limb_space(MPI a, mpi_ptr_t ap, unsigned nlimbs);
[[nodiscard]] int mpi_resize(MPI a, unsigned nlimbs);

MPI mpi_read_raw_data(const void *xbuffer, size_t nbytes);
MPI mpi_read_from_buffer(const void *buffer, unsigned *ret_nread);
MPI mpi_read_raw_from_sgl(struct scatterlist *sgl, unsigned int nbytes);
[[nodiscard]] int mpi_read_buffer(MPI a, u8 *buf, unsigned buf_len, unsigned *nbytes, int *sign);
void *mpi_get_buffer(MPI a, unsigned *nbytes, int *sign);
[[nodiscard]] int mpi_write_to_sgl(MPI a, struct scatterlist *sgl, unsigned nbytes, int *sign);

int mpi_cmp(MPI u, MPI v);
int mpi_cmp_ui(MPI u, unsigned long v);
unsigned mpi_get_nbits(MPI a);
void mpi_normalize(MPI a);

/* res = base^exp mod mod; res may be any of the others. */
[[nodiscard]] int mpi_powm(MPI res, MPI base, MPI exp, MPI mod);

} /* extern "C" */

/* Bytes a number takes when written out with its whole top limb. */
static inline unsigned int mpi_get_size(MPI a)
{
	return a->nlimbs * BYTES_PER_MPI_LIMB;
}

#endif
