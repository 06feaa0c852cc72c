/* Schoolbook long division of limb arrays by a normalised divisor (top
 * bit set): each quotient digit is estimated from the remainder's top two
 * limbs and the divisor's top limb, refined with the next limb of each,
 * and corrected by adding the divisor back while the partial remainder is
 * negative. */
#include <tarel/export.h>

#include "mpi-internal.h"

/* Division by one limb: the remainder replaces np[0]. */
static mpi_limb_t divrem_1(mpi_ptr_t qp, mpi_size_t qextra_limbs, mpi_ptr_t np, mpi_size_t nsize,
			   mpi_limb_t d)
{
	mpi_limb_t most_significant_q_limb = 0;
	mpi_limb_t r = np[nsize - 1];

	if (r >= d) {
		r -= d;
		most_significant_q_limb = 1;
	}
	qp += qextra_limbs;
	for (mpi_size_t i = nsize - 2; i >= 0; i--) {
		qp[i] = udiv_qrnnd(&r, r, np[i], d);
	}
	qp -= qextra_limbs;
	for (mpi_size_t i = qextra_limbs - 1; i >= 0; i--) {
		qp[i] = udiv_qrnnd(&r, r, 0, d);
	}
	np[0] = r;
	return most_significant_q_limb;
}

extern "C" mpi_limb_t mpihelp_divrem(mpi_ptr_t qp, mpi_size_t qextra_limbs, mpi_ptr_t np,
				     mpi_size_t nsize, const mpi_limb_t *dp, mpi_size_t dsize)
{
	mpi_limb_t most_significant_q_limb = 0;

	if (dsize == 1)
		return divrem_1(qp, qextra_limbs, np, nsize, dp[0]);

	const mpi_limb_t d1 = dp[dsize - 1];
	const mpi_limb_t d0 = dp[dsize - 2];

	/* The top dsize limbs are below twice the divisor. */
	np += nsize - dsize;
	if (mpihelp_cmp(np, dp, dsize) >= 0) {
		mpihelp_sub_n(np, np, dp, dsize);
		most_significant_q_limb = 1;
	}

	/* Each step takes one more limb into the partial remainder
	 * np[0..dsize] (below dp * B) and produces one quotient digit; the
	 * fraction steps shift a zero limb in instead. */
	for (mpi_size_t i = qextra_limbs + nsize - dsize - 1; i >= 0; i--) {
		if (i >= qextra_limbs) {
			np--;
		} else {
			MPN_COPY(np + 1, np, dsize);
			np[0] = 0;
		}

		const mpi_limb_t n2 = np[dsize];
		const mpi_limb_t n1 = np[dsize - 1];
		const mpi_limb_t n0 = np[dsize - 2];
		mpi_limb_t q;

		if (n2 >= d1) {
			/* n2 == d1: the estimate saturates; at most two
			 * corrections follow. */
			q = ~(mpi_limb_t)0;
		} else {
			mpi_limb_t r;

			q = udiv_qrnnd(&r, n2, n1, d1);
			/* While q * d0 > r:n0 the estimate is too large. */
			while ((mpi_dlimb_t)q * d0 > (((mpi_dlimb_t)r << 64) | n0)) {
				q--;
				r += d1;
				if (r < d1) /* r overflowed: the test holds from now on */
					break;
			}
		}

		/* Subtract q * d; while the result is negative add d back. */
		mpi_limb_t borrow = mpihelp_submul_1(np, dp, dsize, q);
		mpi_limb_t top = n2 - borrow;
		while (top != 0) {
			q--;
			top += mpihelp_add_n(np, np, dp, dsize);
		}

		qp[i] = q;
	}

	return most_significant_q_limb;
}
