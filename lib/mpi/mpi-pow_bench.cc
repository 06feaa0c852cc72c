/* Modular exponentiation at RSA sizes: a 2048-bit public operation
 * (exponent 65537) and a 2048-bit private one (a full-length exponent),
 * the core of every RSA and Diffie-Hellman request. */
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/mpi.h>
#include <tarel/slab.h>

namespace {
struct powm_bench {
	MPI res, base, exp, mod;
};
} // namespace

/* Deterministic operands: a multiply-with-carry sequence, top bits set
 * so the sizes are exact. */
static MPI bench_number(unsigned nlimbs, unsigned long seed)
{
	MPI a = mpi_alloc(nlimbs);

	if (!a)
		return nullptr;
	for (unsigned i = 0; i < nlimbs; i++) {
		seed = seed * 6364136223846793005UL + 1442695040888963407UL;
		a->d[i] = seed;
	}
	a->d[nlimbs - 1] |= 1UL << 63;
	a->d[0] |= 1;
	a->nlimbs = nlimbs;
	return a;
}

static void powm_bench_teardown(struct kbench *b)
{
	struct powm_bench *p = (struct powm_bench *)b->priv;

	if (!p)
		return;
	mpi_free(p->res);
	mpi_free(p->base);
	mpi_free(p->exp);
	mpi_free(p->mod);
	kfree(p);
	b->priv = nullptr;
}

/* arg: the exponent's limb count, 0 for 65537. */
static int powm_bench_setup(struct kbench *b)
{
	struct powm_bench *p = (struct powm_bench *)kzalloc(sizeof(*p), GFP_KERNEL);

	if (!p)
		return -ENOMEM;
	b->priv = p;
	p->res = mpi_alloc(0);
	p->base = bench_number(32, 1);
	p->mod = bench_number(32, 2);
	if (b->arg) {
		p->exp = bench_number(b->arg, 3);
	} else {
		p->exp = mpi_alloc(1);
		if (p->exp) {
			p->exp->d[0] = 65537;
			p->exp->nlimbs = 1;
		}
	}
	if (!p->res || !p->base || !p->mod || !p->exp) {
		powm_bench_teardown(b);
		return -ENOMEM;
	}
	return 0;
}

static void powm_op(struct kbench *b)
{
	struct powm_bench *p = (struct powm_bench *)b->priv;

	int err = mpi_powm(p->res, p->base, p->exp, p->mod);

	__asm__ __volatile__("" : : "r"(err));
}

KBENCH(mpi_powm_2048_e65537, .op = powm_op, .arg = 0, .iters = 20,
       .setup = powm_bench_setup, .teardown = powm_bench_teardown);
KBENCH(mpi_powm_2048_private, .op = powm_op, .arg = 32, .iters = 2,
       .setup = powm_bench_setup, .teardown = powm_bench_teardown);
