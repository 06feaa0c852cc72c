/* The I/O resource tree.
 *
 * Firmware and bus code enter hardware ranges (RAM, reserved areas, bridge
 * windows); drivers claim busy regions inside them; memory hot-plug, the
 * memory types and ioremap walk the memory tree.  Invariants: a child lies
 * within its parent, and siblings are sorted by start and disjoint.
 *
 * resource_lock guards both trees: writers are insertion, removal,
 * adjustment, allocation and claims; walkers, lookups and checks read.  A
 * walker's callback runs without the lock, on a private copy. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/resource_ext.h>
#include <tarel/rwlock.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/wait.h>

#define PAGE_SHIFT_4K 12
#define PAGE_SIZE_4K (1ULL << PAGE_SHIFT_4K)

extern "C" {

struct resource ioport_resource = {
	.start = 0,
	.end = 0xffff,
	.name = "PCI IO",
	.flags = IORESOURCE_IO,
	.desc = IORES_DESC_NONE,
	.parent = nullptr,
	.sibling = nullptr,
	.child = nullptr,
};
EXPORT_SYMBOL(ioport_resource);

struct resource iomem_resource = {
	.start = 0,
	.end = ~(resource_size_t)0,
	.name = "PCI mem",
	.flags = IORESOURCE_MEM,
	.desc = IORES_DESC_NONE,
	.parent = nullptr,
	.sibling = nullptr,
	.child = nullptr,
};
EXPORT_SYMBOL(iomem_resource);

int strict_iomem_checks = 1;

} /* extern "C" */

struct resource_constraint {
	resource_size_t min, max, align;
	resource_alignf alignf;
	void *alignf_data;
};

static DEFINE_RWLOCK(resource_lock);

/*
 * Records that outlive their claim are kept here for reuse instead of being
 * given back: a record may have been carved out of start-up memory (the
 * memory map's records are), and nothing can tell it apart from a slab
 * object until the slab allocator can answer for its own objects.  Reuse
 * comes first, so the list never grows beyond the most records ever
 * released at once.
 */
static struct resource *bootmem_resource_free;
static DEFINE_SPINLOCK(bootmem_resource_lock);

/* A waiter for a muxed region sleeps until the holder releases it. */
static DECLARE_WAIT_QUEUE_HEAD(muxed_resource_wait);

static void free_resource(struct resource *res)
{
	if (!res)
		return;

	scoped_guard<spinlock_t> g(&bootmem_resource_lock);
	res->sibling = bootmem_resource_free;
	bootmem_resource_free = res;
}

static struct resource *alloc_resource(gfp_t flags)
{
	struct resource *res = nullptr;

	{
		scoped_guard<spinlock_t> g(&bootmem_resource_lock);
		if (bootmem_resource_free) {
			res = bootmem_resource_free;
			bootmem_resource_free = res->sibling;
		}
	}

	if (res)
		memset(res, 0, sizeof(struct resource));
	else
		res = (struct resource *)kzalloc(sizeof(struct resource), flags);
	return res;
}

/* The next resource in pre-order: child, else sibling, else the nearest
 * ancestor's sibling; only siblings when sibling_only. */
static struct resource *next_resource(struct resource *p, bool sibling_only)
{
	if (sibling_only)
		return p->sibling;
	if (p->child)
		return p->child;
	while (!p->sibling && p->parent)
		p = p->parent;
	return p->sibling;
}

/* Links new as a direct child of root; NULL, or the resource in the way
 * (root itself when new does not fit in it). */
static struct resource *__request_resource(struct resource *root, struct resource *new_)
{
	resource_size_t start = new_->start;
	resource_size_t end = new_->end;
	struct resource *tmp, **p;

	if (end < start)
		return root;
	if (start < root->start)
		return root;
	if (end > root->end)
		return root;
	p = &root->child;
	for (;;) {
		tmp = *p;
		if (!tmp || tmp->start > end) {
			new_->sibling = tmp;
			*p = new_;
			new_->parent = root;
			return nullptr;
		}
		p = &tmp->sibling;
		if (tmp->end < start)
			continue;
		return tmp;
	}
}

/* Unlinks old, with its subtree (release_child) or leaving its children in
 * its place. */
static int __release_resource(struct resource *old, bool release_child)
{
	struct resource *tmp, **p, *chd;

	if (!old->parent)
		return -EINVAL;

	p = &old->parent->child;
	for (;;) {
		tmp = *p;
		if (!tmp)
			break;
		if (tmp == old) {
			if (release_child || !tmp->child) {
				*p = tmp->sibling;
			} else {
				for (chd = tmp->child;; chd = chd->sibling) {
					chd->parent = tmp->parent;
					if (!chd->sibling)
						break;
				}
				*p = tmp->child;
				chd->sibling = tmp->sibling;
			}
			old->parent = nullptr;
			return 0;
		}
		p = &tmp->sibling;
	}
	return -EINVAL;
}

static void __release_child_resources(struct resource *r)
{
	struct resource *tmp, *p;
	resource_size_t size;

	p = r->child;
	r->child = nullptr;
	while (p) {
		tmp = p;
		p = p->sibling;

		tmp->parent = nullptr;
		tmp->sibling = nullptr;
		__release_child_resources(tmp);

		printk(KERN_DEBUG "release child resource %pR\n", tmp);
		/* Keep the size and flags; the range becomes unassigned. */
		size = resource_size(tmp);
		tmp->start = 0;
		tmp->end = size - 1;
	}
}

extern "C" {

void release_child_resources(struct resource *r)
{
	write_guard g(&resource_lock);
	__release_child_resources(r);
}

struct resource *request_resource_conflict(struct resource *root, struct resource *new_)
{
	write_guard g(&resource_lock);
	return __request_resource(root, new_);
}

int request_resource(struct resource *root, struct resource *new_)
{
	struct resource *conflict = request_resource_conflict(root, new_);

	return conflict ? -EBUSY : 0;
}
EXPORT_SYMBOL(request_resource);

int release_resource(struct resource *old)
{
	write_guard g(&resource_lock);
	return __release_resource(old, true);
}
EXPORT_SYMBOL(release_resource);

} /* extern "C" */

/*
 * Finds the first memory resource overlapping [start, end] that has every
 * bit of flags and, unless desc is IORES_DESC_NONE, that descriptor; copies
 * it, clipped to the range, into *res.
 */
static int find_next_iomem_res(resource_size_t start, resource_size_t end, unsigned long flags,
			       unsigned long desc, bool first_lvl, struct resource *res)
{
	struct resource *p;

	if (!res)
		return -EINVAL;
	if (start >= end)
		return -EINVAL;

	read_guard g(&resource_lock);

	for (p = iomem_resource.child; p; p = next_resource(p, first_lvl)) {
		if ((p->flags & flags) != flags)
			continue;
		if (desc != IORES_DESC_NONE && desc != p->desc)
			continue;
		if (p->start > end)
			return -ENODEV;
		if (p->end >= start && p->start <= end)
			break;
	}
	if (!p)
		return -ENODEV;

	res->start = max(start, p->start);
	res->end = min(end, p->end);
	res->flags = p->flags;
	res->desc = p->desc;
	return 0;
}

/* Calls func on each match in turn from start; the first non-zero result
 * ends the walk.  -1 when nothing matched. */
static int __walk_iomem_res_desc(resource_size_t start, resource_size_t end, unsigned long flags,
				 unsigned long desc, bool first_lvl, void *arg,
				 int (*func)(struct resource *, void *))
{
	struct resource res;
	int ret = -1;

	while (start < end && !find_next_iomem_res(start, end, flags, desc, first_lvl, &res)) {
		ret = (*func)(&res, arg);
		if (ret)
			break;
		/* A piece that reaches the end (possibly the top of the
		 * address space) ends the walk: its end + 1 would wrap. */
		if (res.end >= end)
			break;
		start = res.end + 1;
	}
	return ret;
}

extern "C" {

int walk_iomem_res_desc(unsigned long desc, unsigned long flags, u64 start, u64 end, void *arg,
			int (*func)(struct resource *, void *))
{
	return __walk_iomem_res_desc(start, end, flags, desc, false, arg, func);
}

int walk_system_ram_res(u64 start, u64 end, void *arg, int (*func)(struct resource *, void *))
{
	return __walk_iomem_res_desc(start, end, IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY,
				     IORES_DESC_NONE, true, arg, func);
}

int walk_mem_res(u64 start, u64 end, void *arg, int (*func)(struct resource *, void *))
{
	return __walk_iomem_res_desc(start, end, IORESOURCE_MEM | IORESOURCE_BUSY, IORES_DESC_NONE,
				     true, arg, func);
}

/* Calls func(first page frame, number of frames) for each run of whole
 * pages of busy system RAM within the range. */
int walk_system_ram_range(unsigned long start_pfn, unsigned long nr_pages, void *arg,
			  int (*func)(unsigned long, unsigned long, void *))
{
	resource_size_t start, end;
	unsigned long flags = IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY;
	struct resource res;
	unsigned long pfn, end_pfn;
	int ret = -1;

	start = (u64)start_pfn << PAGE_SHIFT_4K;
	end = ((u64)(start_pfn + nr_pages) << PAGE_SHIFT_4K) - 1;
	while (start < end && !find_next_iomem_res(start, end, flags, IORES_DESC_NONE, true, &res)) {
		pfn = (res.start + PAGE_SIZE_4K - 1) >> PAGE_SHIFT_4K;
		end_pfn = (res.end + 1) >> PAGE_SHIFT_4K;
		if (end_pfn > pfn)
			ret = (*func)(pfn, end_pfn - pfn, arg);
		if (ret)
			break;
		if (res.end >= end)
			break;
		start = res.end + 1;
	}
	return ret;
}

} /* extern "C" */

static int __is_ram(unsigned long pfn, unsigned long nr_pages, void *arg)
{
	return 1;
}

extern "C" {

int page_is_ram(unsigned long pfn)
{
	return walk_system_ram_range(pfn, 1, nullptr, __is_ram) == 1;
}

/*
 * Classifies [start, start + size) against the top-level memory resources:
 * REGION_INTERSECTS when it meets only resources of the kind asked for,
 * REGION_MIXED when it meets both kinds, REGION_DISJOINT otherwise.
 */
int region_intersects(resource_size_t start, size_t size, unsigned long flags, unsigned long desc)
{
	resource_size_t end = start + size - 1;
	int type = 0;
	int other = 0;
	struct resource *p;

	{
		read_guard g(&resource_lock);
		for (p = iomem_resource.child; p; p = p->sibling) {
			bool is_type = ((p->flags & flags) == flags) &&
				       (desc == IORES_DESC_NONE || desc == p->desc);

			if (start >= p->start && start <= p->end)
				is_type ? type++ : other++;
			if (end >= p->start && end <= p->end)
				is_type ? type++ : other++;
			if (p->start >= start && p->end <= end)
				is_type ? type++ : other++;
		}
	}

	if (other == 0)
		return type ? REGION_INTERSECTS : REGION_DISJOINT;
	if (type)
		return REGION_MIXED;
	return REGION_DISJOINT;
}

} /* extern "C" */

static resource_size_t simple_align_resource(void *data, const struct resource *avail,
					     resource_size_t size, resource_size_t align)
{
	return avail->start;
}

static void resource_clip(struct resource *res, resource_size_t min, resource_size_t max)
{
	if (res->start < min)
		res->start = min;
	if (res->end > max)
		res->end = max;
}

/*
 * Finds room for size bytes under root within the constraint, walking the
 * gaps between root's children.  old, when given, is a child being
 * reallocated and counts as free space.
 */
static int __find_resource(struct resource *root, struct resource *old, struct resource *new_,
			   resource_size_t size, struct resource_constraint *constraint)
{
	struct resource *cur = root->child;
	struct resource tmp = *new_, avail, alloc;

	tmp.start = root->start;
	/* A child at the very start of root would make the first gap end
	 * below root's start: begin after it instead. */
	if (cur && cur->start == root->start) {
		tmp.start = (cur == old) ? old->start : cur->end + 1;
		cur = cur->sibling;
	}
	for (;;) {
		if (cur)
			tmp.end = (cur == old) ? cur->end : cur->start - 1;
		else
			tmp.end = root->end;

		if (tmp.end < tmp.start)
			goto next;

		resource_clip(&tmp, constraint->min, constraint->max);
		arch_remove_reservations(&tmp);

		avail.start = ALIGN(tmp.start, constraint->align);
		avail.end = tmp.end;
		avail.flags = new_->flags & ~IORESOURCE_UNSET;
		/* An alignment that wrapped past the top rejects the gap. */
		if (avail.start >= tmp.start) {
			alloc.flags = avail.flags;
			alloc.start = constraint->alignf(constraint->alignf_data, &avail, size,
							 constraint->align);
			alloc.end = alloc.start + size - 1;
			if (alloc.start <= alloc.end && resource_contains(&avail, &alloc)) {
				new_->start = alloc.start;
				new_->end = alloc.end;
				return 0;
			}
		}

next:
		if (!cur || cur->end == root->end)
			break;

		if (cur != old)
			tmp.start = cur->end + 1;
		cur = cur->sibling;
	}
	return -EBUSY;
}

static int reallocate_resource(struct resource *root, struct resource *old, resource_size_t newsize,
			       struct resource_constraint *constraint)
{
	int err;
	struct resource new_ = *old;
	struct resource *conflict;

	write_guard g(&resource_lock);

	err = __find_resource(root, old, &new_, newsize, constraint);
	if (err)
		return err;

	if (resource_contains(&new_, old)) {
		old->start = new_.start;
		old->end = new_.end;
		return 0;
	}

	if (old->child)
		return -EBUSY;

	if (resource_contains(old, &new_)) {
		old->start = new_.start;
		old->end = new_.end;
	} else {
		__release_resource(old, true);
		*old = new_;
		conflict = __request_resource(root, old);
		/* The range was found free under the lock just now. */
		BUG_ON(conflict);
	}
	return 0;
}

extern "C" {

int allocate_resource(struct resource *root, struct resource *new_, resource_size_t size,
		      resource_size_t min, resource_size_t max, resource_size_t align,
		      resource_alignf alignf, void *alignf_data)
{
	int err;
	struct resource_constraint constraint;

	if (!alignf)
		alignf = simple_align_resource;
	/* No alignment asked for: any byte will do. */
	if (!align)
		align = 1;

	constraint.min = min;
	constraint.max = max;
	constraint.align = align;
	constraint.alignf = alignf;
	constraint.alignf_data = alignf_data;

	if (new_->parent)
		return reallocate_resource(root, new_, size, &constraint);

	write_guard g(&resource_lock);
	err = __find_resource(root, nullptr, new_, size, &constraint);
	if (err >= 0 && __request_resource(root, new_))
		err = -EBUSY;
	return err;
}
EXPORT_SYMBOL(allocate_resource);

struct resource *lookup_resource(struct resource *root, resource_size_t start)
{
	struct resource *res;

	read_guard g(&resource_lock);
	for (res = root->child; res; res = res->sibling)
		if (res->start == start)
			break;
	return res;
}

} /* extern "C" */

/*
 * Inserts new at the deepest level where it fits, adopting the resources
 * it covers as its children.  NULL, or the resource in the way.
 */
static struct resource *__insert_resource(struct resource *parent, struct resource *new_)
{
	struct resource *first, *next;

	for (;; parent = first) {
		first = __request_resource(parent, new_);
		if (!first)
			return first;

		if (first == parent)
			return first;
		if (WARN_ON(first == new_)) /* inserted twice */
			return first;

		if (first->start > new_->start || first->end < new_->end)
			break;
		if (first->start == new_->start && first->end == new_->end)
			break;
	}

	/* new covers a run of siblings from first on; each must lie wholly
	 * inside it (a partial overlap cannot be fixed). */
	for (next = first;; next = next->sibling) {
		if (next->start < new_->start || next->end > new_->end)
			return next;
		if (!next->sibling)
			break;
		if (next->sibling->start > new_->end)
			break;
	}

	new_->parent = parent;
	new_->sibling = next->sibling;
	new_->child = first;

	next->sibling = nullptr;
	for (next = first; next; next = next->sibling)
		next->parent = new_;

	if (parent->child == first) {
		parent->child = new_;
	} else {
		next = parent->child;
		while (next->sibling != first)
			next = next->sibling;
		next->sibling = new_;
	}
	return nullptr;
}

extern "C" {

struct resource *insert_resource_conflict(struct resource *parent, struct resource *new_)
{
	write_guard g(&resource_lock);
	return __insert_resource(parent, new_);
}

int insert_resource(struct resource *parent, struct resource *new_)
{
	struct resource *conflict = insert_resource_conflict(parent, new_);

	return conflict ? -EBUSY : 0;
}
EXPORT_SYMBOL(insert_resource);

/* Inserts new, widening it over whatever is in the way, until it fits or
 * root itself refuses it. */
void insert_resource_expand_to_fit(struct resource *root, struct resource *new_)
{
	if (new_->parent)
		return;

	write_guard g(&resource_lock);
	for (;;) {
		struct resource *conflict = __insert_resource(root, new_);

		if (!conflict)
			break;
		if (conflict == root)
			break;
		/* A duplicate insertion cannot be widened away. */
		if (conflict == new_)
			break;

		if (conflict->start < new_->start)
			new_->start = conflict->start;
		if (conflict->end > new_->end)
			new_->end = conflict->end;

		printk("Expanded resource %s due to conflict with %s\n", new_->name, conflict->name);
	}
}

int remove_resource(struct resource *old)
{
	write_guard g(&resource_lock);
	return __release_resource(old, false);
}
EXPORT_SYMBOL(remove_resource);

} /* extern "C" */

static int __adjust_resource(struct resource *res, resource_size_t start, resource_size_t size)
{
	struct resource *tmp, *parent = res->parent;
	resource_size_t end = start + size - 1;

	/* An empty or wrapping range is no range. */
	if (!size || end < start)
		return -EINVAL;

	if (parent) {
		if (start < parent->start || end > parent->end)
			return -EBUSY;
		if (res->sibling && res->sibling->start <= end)
			return -EBUSY;
		tmp = parent->child;
		if (tmp != res) {
			while (tmp->sibling != res)
				tmp = tmp->sibling;
			if (start <= tmp->end)
				return -EBUSY;
		}
	}

	for (tmp = res->child; tmp; tmp = tmp->sibling)
		if (tmp->start < start || tmp->end > end)
			return -EBUSY;

	res->start = start;
	res->end = end;
	return 0;
}

extern "C" {

int adjust_resource(struct resource *res, resource_size_t start, resource_size_t size)
{
	write_guard g(&resource_lock);
	return __adjust_resource(res, start, size);
}
EXPORT_SYMBOL(adjust_resource);

resource_size_t resource_alignment(struct resource *res)
{
	switch (res->flags & (IORESOURCE_SIZEALIGN | IORESOURCE_STARTALIGN)) {
	case IORESOURCE_SIZEALIGN:
		return resource_size(res);
	case IORESOURCE_STARTALIGN:
		return res->start;
	default:
		return 0;
	}
}

} /* extern "C" */

/*
 * Start-up reservation of [start, end] under root, in as many busy pieces
 * as it takes to go round what is already there.
 */
static void __reserve_region_with_split(struct resource *root, resource_size_t start,
					resource_size_t end, const char *name)
{
	struct resource *parent = root;
	struct resource *conflict;
	struct resource *res = alloc_resource(GFP_ATOMIC);
	struct resource *next_res = nullptr;
	unsigned long type = resource_type(root);

	if (!res)
		return;

	res->name = name;
	res->start = start;
	res->end = end;
	res->flags = type | IORESOURCE_BUSY;
	res->desc = IORES_DESC_NONE;

	for (;;) {
		conflict = __request_resource(parent, res);
		if (!conflict) {
			if (!next_res)
				break;
			res = next_res;
			next_res = nullptr;
			continue;
		}

		/* Nothing of this piece is free. */
		if (conflict->start <= res->start && conflict->end >= res->end) {
			free_resource(res);
			WARN_ON(next_res);
			free_resource(next_res);
			break;
		}

		if (conflict->start > res->start) {
			end = res->end;
			res->end = conflict->start - 1;
			if (conflict->end < end) {
				next_res = alloc_resource(GFP_ATOMIC);
				if (!next_res) {
					free_resource(res);
					break;
				}
				next_res->name = name;
				next_res->start = conflict->end + 1;
				next_res->end = end;
				next_res->flags = type | IORESOURCE_BUSY;
				next_res->desc = IORES_DESC_NONE;
			}
		} else {
			res->start = conflict->end + 1;
		}
	}
}

extern "C" {

void __init reserve_region_with_split(struct resource *root, resource_size_t start,
				      resource_size_t end, const char *name)
{
	bool abort = false;

	write_guard g(&resource_lock);
	if (root->start > start || root->end < end) {
		pr_err("resource: requested range [0x%llx-0x%llx] not in root %pr\n",
		       (unsigned long long)start, (unsigned long long)end, root);
		if (start > root->end || end < root->start) {
			abort = true;
		} else {
			if (end > root->end)
				end = root->end;
			if (start < root->start)
				start = root->start;
			pr_err("resource: fixing request to [0x%llx-0x%llx]\n",
			       (unsigned long long)start, (unsigned long long)end);
		}
		dump_stack();
	}
	if (!abort)
		__reserve_region_with_split(root, start, end, name);
}

/*
 * Claims [start, start + n - 1] as a busy region: inside the deepest
 * non-busy resource that holds it.  May sleep: the record is allocated
 * with GFP_KERNEL, and a muxed claim waits for the holder.
 */
struct resource *__request_region(struct resource *parent, resource_size_t start, resource_size_t n,
				  const char *name, int flags)
{
	struct resource *res = alloc_resource(GFP_KERNEL);

	if (!res)
		return nullptr;

	res->name = name;
	res->start = start;
	res->end = start + n - 1;

	write_lock(&resource_lock);

	for (;;) {
		struct resource *conflict;

		res->flags = resource_type(parent) | resource_ext_type(parent);
		res->flags |= IORESOURCE_BUSY | (unsigned int)flags;
		res->desc = parent->desc;

		conflict = __request_resource(parent, res);
		if (!conflict)
			break;
		if (conflict != parent && !(conflict->flags & IORESOURCE_BUSY)) {
			parent = conflict;
			continue;
		}
		if (conflict->flags & (unsigned int)flags & IORESOURCE_MUXED) {
			/* Wait for the holder's release, which wakes every
			 * muxed waiter, then look at the tree again.  Queued
			 * and asleep before the lock is dropped: the release
			 * takes the lock before it wakes us. */
			DECLARE_WAITQUEUE(wait, current);

			add_wait_queue(&muxed_resource_wait, &wait);
			set_current_state(TASK_UNINTERRUPTIBLE);
			write_unlock(&resource_lock);
			schedule();
			__set_current_state(TASK_RUNNING);
			remove_wait_queue(&muxed_resource_wait, &wait);
			write_lock(&resource_lock);
			continue;
		}
		free_resource(res);
		res = nullptr;
		break;
	}
	write_unlock(&resource_lock);
	return res;
}
EXPORT_SYMBOL(__request_region);

/* Releases the busy region that is exactly [start, start + n - 1]. */
void __release_region(struct resource *parent, resource_size_t start, resource_size_t n)
{
	struct resource **p;
	resource_size_t end;

	p = &parent->child;
	end = start + n - 1;

	write_lock(&resource_lock);

	for (;;) {
		struct resource *res = *p;

		if (!res)
			break;
		if (res->start <= start && res->end >= end) {
			if (!(res->flags & IORESOURCE_BUSY)) {
				p = &res->child;
				continue;
			}
			if (res->start != start || res->end != end)
				break;
			*p = res->sibling;
			write_unlock(&resource_lock);
			if (res->flags & IORESOURCE_MUXED)
				wake_up_all(&muxed_resource_wait);
			free_resource(res);
			return;
		}
		p = &res->sibling;
	}

	write_unlock(&resource_lock);

	printk(KERN_WARNING "Trying to free nonexistent resource <%016llx-%016llx>\n",
	       (unsigned long long)start, (unsigned long long)end);
}
EXPORT_SYMBOL(__release_region);

/*
 * Removes [start, start + size - 1] from the busy memory resource that
 * holds it (memory hot-remove): the resource goes, shrinks, or is split in
 * two.  May sleep.
 */
int release_mem_region_adjustable(struct resource *parent, resource_size_t start,
				  resource_size_t size)
{
	struct resource **p;
	struct resource *res;
	struct resource *new_res;
	resource_size_t end;
	int ret = -EINVAL;

	end = start + size - 1;
	if (start < parent->start || end > parent->end)
		return ret;

	/* A split needs a second record; get it before the lock and only
	 * complain about a failure if it turns out to be needed. */
	new_res = alloc_resource(GFP_KERNEL);

	p = &parent->child;
	write_lock(&resource_lock);

	while ((res = *p)) {
		if (res->start >= end)
			break;

		if (res->start > start || res->end < end) {
			p = &res->sibling;
			continue;
		}

		if (!(res->flags & IORESOURCE_MEM))
			break;

		if (!(res->flags & IORESOURCE_BUSY)) {
			p = &res->child;
			continue;
		}

		if (res->start == start && res->end == end) {
			*p = res->sibling;
			free_resource(res);
			ret = 0;
		} else if (res->start == start && res->end != end) {
			ret = __adjust_resource(res, end + 1, res->end - end);
		} else if (res->start != start && res->end == end) {
			ret = __adjust_resource(res, res->start, start - res->start);
		} else {
			if (!new_res) {
				ret = -ENOMEM;
				break;
			}
			new_res->name = res->name;
			new_res->start = end + 1;
			new_res->end = res->end;
			new_res->flags = res->flags;
			new_res->desc = res->desc;
			new_res->parent = res->parent;
			new_res->sibling = res->sibling;
			new_res->child = nullptr;

			ret = __adjust_resource(res, res->start, start - res->start);
			if (ret)
				break;
			res->sibling = new_res;
			new_res = nullptr;
		}
		break;
	}

	write_unlock(&resource_lock);
	free_resource(new_res);
	return ret;
}

/*
 * Checks a mapping request against the hardware ranges: -1 (with a
 * warning) when [addr, addr + size) straddles a non-busy resource, that is
 * covers part of it and reaches pages outside it.
 */
int iomem_map_sanity_check(resource_size_t addr, unsigned long size)
{
	struct resource *p;
	int err = 0;

	read_guard g(&resource_lock);
	for (p = iomem_resource.child; p; p = next_resource(p, false)) {
		if (p->start >= addr + size)
			continue;
		if (p->end < addr)
			continue;
		if ((p->start >> PAGE_SHIFT_4K) <= (addr >> PAGE_SHIFT_4K) &&
		    (p->end >> PAGE_SHIFT_4K) >= ((addr + size - 1) >> PAGE_SHIFT_4K))
			continue;
		/* A busy resource is a driver's claim, not hardware; drivers
		 * may map parts of their own claims. */
		if (p->flags & IORESOURCE_BUSY)
			continue;

		printk(KERN_WARNING "resource sanity check: requesting [mem %#010llx-%#010llx], which spans more than %s %pR\n",
		       (unsigned long long)addr, (unsigned long long)(addr + size - 1), p->name, p);
		err = -1;
		break;
	}
	return err;
}

/* 1 when the page holding addr overlaps a busy memory resource and strict
 * checking is on: such a page is not to be mapped through /dev/mem.  Every
 * busy resource counts as exclusive in this configuration. */
int iomem_is_exclusive(u64 addr)
{
	struct resource *p;
	const u64 size = PAGE_SIZE_4K;

	if (!strict_iomem_checks)
		return 0;

	addr &= ~(PAGE_SIZE_4K - 1);

	read_guard g(&resource_lock);
	for (p = iomem_resource.child; p; p = next_resource(p, false)) {
		if (p->start >= addr + size)
			break;
		if (p->end < addr)
			continue;
		if (p->flags & IORESOURCE_BUSY)
			return 1;
	}
	return 0;
}

struct resource_entry *resource_list_create_entry(struct resource *res, size_t extra_size)
{
	struct resource_entry *entry;

	entry = (struct resource_entry *)kzalloc(sizeof(*entry) + extra_size, GFP_KERNEL);
	if (entry) {
		INIT_LIST_HEAD(&entry->node);
		entry->res = res ? res : &entry->__res;
	}
	return entry;
}
EXPORT_SYMBOL(resource_list_create_entry);

void resource_list_free(struct list_head *head)
{
	struct resource_entry *entry, *tmp;

	list_for_each_entry_safe(entry, tmp, head, node)
		resource_list_destroy_entry(entry);
}
EXPORT_SYMBOL(resource_list_free);

} /* extern "C" */

/*
 * "reserve=start,count[,start,count...]": keeps ranges away from drivers
 * that probe for free ones.  Starts below 0x10000 are I/O ports.
 */
#define MAXRESERVE 4
static int __init reserve_setup(char *str)
{
	static int reserved;
	static struct resource reserve[MAXRESERVE];

	for (;;) {
		int io_start, io_num;
		int x = reserved;
		struct resource *parent;

		if (get_option(&str, &io_start) != 2)
			break;
		if (get_option(&str, &io_num) == 0)
			break;
		if (x < MAXRESERVE) {
			struct resource *res = reserve + x;

			if ((unsigned int)io_start < 0x10000) {
				res->flags = IORESOURCE_IO;
				parent = &ioport_resource;
			} else {
				res->flags = IORESOURCE_MEM;
				parent = &iomem_resource;
			}
			res->name = "reserved";
			res->start = (unsigned int)io_start;
			/* In 32 bits: a range that wraps ends below its start
			 * and the insertion refuses it. */
			res->end = (unsigned int)io_start + (unsigned int)io_num - 1;
			res->flags |= IORESOURCE_BUSY;
			res->desc = IORES_DESC_NONE;
			res->child = nullptr;
			if (request_resource(parent, res) == 0)
				reserved = x + 1;
		}
	}
	return 1;
}
__setup("reserve=", reserve_setup);

/* "iomem=relaxed" lets /dev/mem map busy memory; "strict" (the default)
 * does not, and wins when both are given. */
static int __init strict_iomem(char *str)
{
	if (strstr(str, "relaxed"))
		strict_iomem_checks = 0;
	if (strstr(str, "strict"))
		strict_iomem_checks = 1;
	return 1;
}
__setup("iomem=", strict_iomem);
