/* Sizes of numbers: normalisation and the count of significant bits. */
#include <tarel/export.h>

#include "mpi-internal.h"

extern "C" {

void mpi_normalize(MPI a)
{
	a->nlimbs = mpn_normalized_size(a->d, a->nlimbs);
}
EXPORT_SYMBOL_GPL(mpi_normalize);

unsigned mpi_get_nbits(MPI a)
{
	mpi_normalize(a);
	if (!a->nlimbs)
		return 0;

	mpi_limb_t alimb = a->d[a->nlimbs - 1];
	return a->nlimbs * BITS_PER_MPI_LIMB - count_leading_zeros(alimb);
}
EXPORT_SYMBOL_GPL(mpi_get_nbits);

} /* extern "C" */
