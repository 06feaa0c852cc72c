#ifndef _TAREL_RATIONAL_H
#define _TAREL_RATIONAL_H

extern "C" {
/* The best approximation of given_numerator / given_denominator whose
 * numerator and denominator stay within the limits: the last continued-
 * fraction convergent that fits.  A max_numerator of 0 gives 0/1, a
 * given_denominator of 0 gives 1/0. */
void rational_best_approximation(unsigned long given_numerator,
				 unsigned long given_denominator,
				 unsigned long max_numerator,
				 unsigned long max_denominator,
				 unsigned long *best_numerator,
				 unsigned long *best_denominator);
}

#endif
