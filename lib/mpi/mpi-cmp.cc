/* Comparison of numbers with each other and with a single word. */
#include <tarel/export.h>

#include "mpi-internal.h"

extern "C" {

int mpi_cmp_ui(MPI u, unsigned long v)
{
	mpi_limb_t limb = v;

	mpi_normalize(u);
	if (!u->nlimbs)
		return limb ? -1 : 0;
	if (u->sign)
		return -1;
	if (u->nlimbs > 1)
		return 1;
	if (u->d[0] == limb)
		return 0;
	return u->d[0] > limb ? 1 : -1;
}
EXPORT_SYMBOL_GPL(mpi_cmp_ui);

int mpi_cmp(MPI u, MPI v)
{
	mpi_size_t usize, vsize;
	int cmp;

	mpi_normalize(u);
	mpi_normalize(v);
	usize = u->nlimbs;
	vsize = v->nlimbs;
	/* A zero is never negative, whatever its sign field says. */
	const bool uneg = usize && u->sign;
	const bool vneg = vsize && v->sign;

	if (!uneg && vneg)
		return 1;
	if (uneg && !vneg)
		return -1;
	if (usize != vsize)
		return uneg ? vsize - usize : usize - vsize;
	if (!usize)
		return 0;
	cmp = mpihelp_cmp(u->d, v->d, usize);
	if (!cmp)
		return 0;
	return (cmp < 0) == uneg ? 1 : -1;
}
EXPORT_SYMBOL_GPL(mpi_cmp);

} /* extern "C" */
