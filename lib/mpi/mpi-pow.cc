/* Modular exponentiation, left to right one exponent bit at a time: a
 * square per bit and a product by the base per set bit, each reduced by
 * the modulus shifted up to a normalised divisor.  The reductions then
 * work modulo m << s; the value is brought back to modulo m at the end,
 * as (x << s) mod (m << s) = (x mod m) << s.  No windowing and no
 * constant-time ordering. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/slab.h>

#include "mpi-internal.h"

namespace {

/* Everything one exponentiation allocates, released on every path. */
struct powm_scratch {
	mpi_ptr_t mp = nullptr;     /* the shifted modulus */
	mpi_ptr_t bp = nullptr;     /* the base, when it had to be reduced */
	mpi_ptr_t rp = nullptr;     /* the running value */
	mpi_ptr_t xp = nullptr;     /* products */
	mpi_ptr_t tspace = nullptr; /* squaring scratch */
	mpi_size_t tsize = 0;
	struct karatsuba_ctx karactx = {};

	~powm_scratch()
	{
		mpi_free_limb_space(mp);
		mpi_free_limb_space(bp);
		mpi_free_limb_space(rp);
		mpi_free_limb_space(xp);
		mpi_free_limb_space(tspace);
		mpihelp_release_karatsuba_ctx(&karactx);
	}
};

template <typename T> inline void exchange(T &a, T &b)
{
	T t = a;
	a = b;
	b = t;
}

} // namespace

/* Reduces xp (xsize limbs) by the msize-limb mp when it is longer; the
 * quotient goes above the remainder, over limbs no longer needed. */
static mpi_size_t powm_reduce(mpi_ptr_t xp, mpi_size_t xsize, const mpi_limb_t *mp,
			      mpi_size_t msize)
{
	if (xsize <= msize)
		return xsize;
	mpihelp_divrem(xp + msize, 0, xp, xsize, mp, msize);
	return msize;
}

extern "C" int mpi_powm(MPI res, MPI base, MPI exp, MPI mod)
{
	powm_scratch s;
	mpi_size_t esize, msize, bsize, rsize;
	const mpi_limb_t *bp, *ep;
	unsigned mod_shift_cnt;
	int err;

	msize = mpn_normalized_size(mod->d, mod->nlimbs);
	if (!msize)
		return -EINVAL;
	esize = mpn_normalized_size(exp->d, exp->nlimbs);
	bsize = mpn_normalized_size(base->d, base->nlimbs);
	const bool negative_result = (esize && (exp->d[0] & 1)) && base->sign;
	const int mod_sign = mod->sign;

	if (!esize) {
		/* x^0 is 1, which is 0 modulo 1. */
		if (msize == 1 && mod->d[0] == 1) {
			res->nlimbs = 0;
		} else {
			err = mpi_resize(res, 1);
			if (err)
				return err;
			res->d[0] = 1;
			res->nlimbs = 1;
		}
		res->sign = 0;
		return 0;
	}

	/* Normalise the modulus: shift it until its top bit is set. */
	s.mp = mpi_alloc_limb_space(msize);
	if (!s.mp)
		return -ENOMEM;
	mod_shift_cnt = count_leading_zeros(mod->d[msize - 1]);
	if (mod_shift_cnt)
		mpihelp_lshift(s.mp, mod->d, msize, mod_shift_cnt);
	else
		MPN_COPY(s.mp, mod->d, msize);

	/* A base longer than the modulus is reduced first. */
	bp = base->d;
	if (bsize > msize) {
		s.bp = mpi_alloc_limb_space(bsize + 1);
		if (!s.bp)
			return -ENOMEM;
		MPN_COPY(s.bp, base->d, bsize);
		mpihelp_divrem(s.bp + msize, 0, s.bp, bsize, s.mp, msize);
		bsize = mpn_normalized_size(s.bp, msize);
		bp = s.bp;
	}

	if (!bsize) {
		res->nlimbs = 0;
		res->sign = 0;
		return 0;
	}

	/* The running value and the products have room for twice the
	 * modulus plus one limb; the result's own storage is replaced only
	 * at the end, so it may be any of the operands. */
	const mpi_size_t room = 2 * msize + 1;
	s.rp = mpi_alloc_limb_space(room);
	s.xp = mpi_alloc_limb_space(room);
	if (!s.rp || !s.xp)
		return -ENOMEM;

	ep = exp->d;
	MPN_COPY(s.rp, bp, bsize);
	rsize = bsize;

	{
		mpi_size_t i = esize - 1;
		mpi_limb_t e = ep[i];
		unsigned c = count_leading_zeros(e);

		/* Start below the top set bit. */
		e = (e << c) << 1;
		c = BITS_PER_MPI_LIMB - 1 - c;

		for (;;) {
			while (c) {
				mpi_size_t xsize = 2 * rsize;

				if (rsize < KARATSUBA_THRESHOLD) {
					mpih_sqr_n_basecase(s.xp, s.rp, rsize);
				} else {
					if (s.tsize < 2 * rsize) {
						mpi_free_limb_space(s.tspace);
						s.tsize = 0;
						s.tspace = mpi_alloc_limb_space(2 * rsize);
						if (!s.tspace)
							return -ENOMEM;
						s.tsize = 2 * rsize;
					}
					mpih_sqr_n(s.xp, s.rp, rsize, s.tspace);
				}
				rsize = powm_reduce(s.xp, xsize, s.mp, msize);
				exchange(s.rp, s.xp);

				if ((mpi_limb_signed_t)e < 0) {
					/* Times the base: the longer operand first. */
					const mpi_limb_t *up = s.rp, *vp = bp;
					mpi_size_t usize = rsize, vsize = bsize;
					mpi_limb_t tmp;

					if (usize < vsize) {
						exchange(up, vp);
						exchange(usize, vsize);
					}
					if (vsize < KARATSUBA_THRESHOLD)
						err = mpihelp_mul(s.xp, up, usize, vp, vsize, &tmp);
					else
						err = mpihelp_mul_karatsuba_case(s.xp, up, usize, vp,
										 vsize, &s.karactx);
					if (err)
						return err;
					rsize = powm_reduce(s.xp, usize + vsize, s.mp, msize);
					exchange(s.rp, s.xp);
				}

				e <<= 1;
				c--;
			}

			if (--i < 0)
				break;
			e = ep[i];
			c = BITS_PER_MPI_LIMB;
		}
	}

	/* Back from modulo m << s to modulo m; the value may still be at
	 * or above m << s (a base that was never reduced). */
	if (mod_shift_cnt) {
		mpi_limb_t carry = mpihelp_lshift(s.rp, s.rp, rsize, mod_shift_cnt);

		s.rp[rsize] = carry;
		if (carry)
			rsize++;
	}
	if (rsize >= msize) {
		mpihelp_divrem(s.rp + msize, 0, s.rp, rsize, s.mp, msize);
		rsize = msize;
	}
	if (mod_shift_cnt)
		mpihelp_rshift(s.rp, s.rp, rsize, mod_shift_cnt);
	rsize = mpn_normalized_size(s.rp, rsize);

	int rsign = 0;
	if (negative_result && rsize) {
		/* An odd power of a negative base: mod - value, with the
		 * modulus's sign. */
		mpihelp_sub(s.rp, mod->d, msize, s.rp, rsize);
		rsize = mpn_normalized_size(s.rp, msize);
		rsign = mod_sign;
	}

	mpi_assign_limb_space(res, s.rp, room);
	s.rp = nullptr;
	res->nlimbs = rsize;
	res->sign = rsign;
	return 0;
}
EXPORT_SYMBOL_GPL(mpi_powm);
