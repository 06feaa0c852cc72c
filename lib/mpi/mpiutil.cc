/* Numbers and their limb storage: allocation, growth and release.  Limb
 * storage is wiped when freed: it held key material. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/printk.h>
#include <tarel/slab.h>

#include "mpi-internal.h"

extern "C" {

mpi_ptr_t mpi_alloc_limb_space(unsigned nlimbs)
{
	if (!nlimbs)
		return nullptr;
	return (mpi_ptr_t)kmalloc_array(nlimbs, sizeof(mpi_limb_t), GFP_KERNEL);
}

void mpi_free_limb_space(mpi_ptr_t a)
{
	kzfree(a);
}

void mpi_assign_limb_space(MPI a, mpi_ptr_t ap, unsigned nlimbs)
{
	mpi_free_limb_space(a->d);
	a->d = ap;
	a->alloced = nlimbs;
}

MPI mpi_alloc(unsigned nlimbs)
{
	MPI a = (MPI)kmalloc(sizeof(*a), GFP_KERNEL);

	if (!a)
		return nullptr;

	if (nlimbs) {
		a->d = mpi_alloc_limb_space(nlimbs);
		if (!a->d) {
			kfree(a);
			return nullptr;
		}
	} else {
		a->d = nullptr;
	}

	a->alloced = nlimbs;
	a->nlimbs = 0;
	a->sign = 0;
	a->flags = 0;
	a->nbits = 0;
	return a;
}
EXPORT_SYMBOL_GPL(mpi_alloc);

int mpi_resize(MPI a, unsigned nlimbs)
{
	mpi_ptr_t p;

	if (nlimbs <= (unsigned)a->alloced)
		return 0;

	p = (mpi_ptr_t)kcalloc(nlimbs, sizeof(mpi_limb_t), GFP_KERNEL);
	if (!p)
		return -ENOMEM;
	if (a->d) {
		MPN_COPY(p, a->d, a->alloced);
		kzfree(a->d);
	}
	a->d = p;
	a->alloced = nlimbs;
	return 0;
}

void mpi_free(MPI a)
{
	if (!a)
		return;

	/* Records of other flavours keep their limbs elsewhere; none exist
	 * here, so the storage is always ours. */
	mpi_free_limb_space(a->d);
	if (a->flags & ~7u)
		pr_info("invalid flag value in mpi\n");
	kfree(a);
}
EXPORT_SYMBOL_GPL(mpi_free);

} /* extern "C" */
