/* The limb-array primitives every larger operation is built from: n-limb
 * addition and subtraction, products and multiply-accumulates by one
 * limb, shifts and comparison, on 128-bit intermediate products. */
#include <tarel/export.h>

#include "mpi-internal.h"

extern "C" {

mpi_limb_t mpihelp_add_n(mpi_ptr_t res, const mpi_limb_t *s1, const mpi_limb_t *s2,
			 mpi_size_t size)
{
	mpi_limb_t cy = 0;

	for (mpi_size_t i = 0; i < size; i++) {
		mpi_limb_t x = s1[i] + cy;
		cy = x < cy;
		x += s2[i];
		cy += x < s2[i];
		res[i] = x;
	}
	return cy;
}

mpi_limb_t mpihelp_sub_n(mpi_ptr_t res, const mpi_limb_t *s1, const mpi_limb_t *s2,
			 mpi_size_t size)
{
	mpi_limb_t cy = 0;

	for (mpi_size_t i = 0; i < size; i++) {
		mpi_limb_t y = s2[i] + cy;
		cy = y < cy;
		mpi_limb_t x = s1[i];
		cy += x < y;
		res[i] = x - y;
	}
	return cy;
}

mpi_limb_t mpihelp_mul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size, mpi_limb_t s2)
{
	mpi_limb_t cy = 0;

	for (mpi_size_t i = 0; i < size; i++) {
		mpi_dlimb_t p = (mpi_dlimb_t)s1[i] * s2 + cy;
		res[i] = (mpi_limb_t)p;
		cy = (mpi_limb_t)(p >> 64);
	}
	return cy;
}

mpi_limb_t mpihelp_addmul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size, mpi_limb_t s2)
{
	mpi_limb_t cy = 0;

	for (mpi_size_t i = 0; i < size; i++) {
		/* s1 * s2 + res + cy < 2^128: (2^64 - 1)^2 + 2 (2^64 - 1). */
		mpi_dlimb_t p = (mpi_dlimb_t)s1[i] * s2 + res[i] + cy;
		res[i] = (mpi_limb_t)p;
		cy = (mpi_limb_t)(p >> 64);
	}
	return cy;
}

mpi_limb_t mpihelp_submul_1(mpi_ptr_t res, const mpi_limb_t *s1, mpi_size_t size, mpi_limb_t s2)
{
	mpi_limb_t cy = 0;

	for (mpi_size_t i = 0; i < size; i++) {
		mpi_dlimb_t p = (mpi_dlimb_t)s1[i] * s2 + cy;
		mpi_limb_t lo = (mpi_limb_t)p;
		mpi_limb_t x = res[i];

		cy = (mpi_limb_t)(p >> 64) + (x < lo);
		res[i] = x - lo;
	}
	return cy;
}

mpi_limb_t mpihelp_lshift(mpi_ptr_t wp, const mpi_limb_t *up, mpi_size_t usize, unsigned cnt)
{
	const unsigned sh2 = BITS_PER_MPI_LIMB - cnt;
	mpi_limb_t high = up[usize - 1];
	const mpi_limb_t retval = high >> sh2;

	for (mpi_size_t i = usize - 1; i > 0; i--) {
		mpi_limb_t low = up[i - 1];
		wp[i] = (high << cnt) | (low >> sh2);
		high = low;
	}
	wp[0] = high << cnt;
	return retval;
}

mpi_limb_t mpihelp_rshift(mpi_ptr_t wp, const mpi_limb_t *up, mpi_size_t usize, unsigned cnt)
{
	const unsigned sh2 = BITS_PER_MPI_LIMB - cnt;
	mpi_limb_t low = up[0];
	const mpi_limb_t retval = low << sh2;

	for (mpi_size_t i = 1; i < usize; i++) {
		mpi_limb_t high = up[i];
		wp[i - 1] = (low >> cnt) | (high << sh2);
		low = high;
	}
	wp[usize - 1] = low >> cnt;
	return retval;
}

int mpihelp_cmp(const mpi_limb_t *op1, const mpi_limb_t *op2, mpi_size_t size)
{
	for (mpi_size_t i = size - 1; i >= 0; i--) {
		if (op1[i] != op2[i])
			return op1[i] > op2[i] ? 1 : -1;
	}
	return 0;
}

} /* extern "C" */
