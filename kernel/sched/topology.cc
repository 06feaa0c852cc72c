/* Scheduling domains and root domains.
 *
 * For each partition of the CPUs, build_sched_domains makes one domain
 * per CPU and topology level (hardware threads, shared cache, node, NUMA
 * distance levels), splits each into groups, and attaches every CPU's
 * hierarchy with a new root domain, dropping levels that add nothing.
 * Groups, group capacities and shared records are reference counted so
 * that one record serves all CPUs of a span.
 *
 * Builders run under sched_domains_mutex, which also guards the two
 * temporary masks.  Readers (the balancer, wake-up placement) follow
 * rq->sd and the per-CPU cache pointers under RCU, so an old hierarchy
 * or root domain is freed only after a grace period. */
#include <tarel/bitmap.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/jiffies.h>
#include <tarel/kstrtox.h>
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/isolation.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#include "pelt.h"
#include "sched.h"

DEFINE_PER_CPU(struct sched_domain *, sd_llc);
DEFINE_PER_CPU(int, sd_llc_size);
DEFINE_PER_CPU(int, sd_llc_id);
DEFINE_PER_CPU(struct sched_domain_shared *, sd_llc_shared);
DEFINE_PER_CPU(struct sched_domain *, sd_numa);
DEFINE_PER_CPU(struct sched_domain *, sd_asym);

/* Beyond this node distance a NUMA level neither places new tasks nor
 * pulls wakees towards the waker. */
#define RECLAIM_DISTANCE 30

extern "C" {

bool sched_smt_present;
struct root_domain def_root_domain;
DEFINE_MUTEX(sched_domains_mutex);
int sched_domain_level_max;
int default_relax_domain_level = -1;
bool sched_debug_enabled;

/* Scratch masks of the builders, under sched_domains_mutex. */
static struct cpumask sched_domains_tmpmask;
static struct cpumask sched_domains_tmpmask2;

/*
 * Root domains.
 */

/* A root domain with no processor: its masks empty, the push chain
 * idle, the deadline pool, heap and priority map set up.  0 or
 * -ENOMEM. */
int init_rootdomain(struct root_domain *rd)
{
	cpumask_clear(&rd->span);
	cpumask_clear(&rd->online);
	cpumask_clear(&rd->dlo_mask);
	cpumask_clear(&rd->rto_mask);
	rd->overload = 0;
	atomic_set(&rd->rto_count, 0);
	atomic_set(&rd->dlo_count, 0);

	rd->rto_cpu = -1;
	rd->rto_loop = 0;
	atomic_set(&rd->rto_loop_next, 0);
	atomic_set(&rd->rto_loop_start, 0);
	raw_spin_lock_init(&rd->rto_lock);
	init_rto_push_work(rd);

	init_dl_bw(&rd->dl_bw);
	if (cpudl_init(&rd->cpudl))
		return -ENOMEM;
	if (cpupri_init(&rd->cpupri)) {
		cpudl_cleanup(&rd->cpudl);
		return -ENOMEM;
	}
	return 0;
}

void init_defrootdomain(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(sd_llc_id, cpu) = cpu;
		per_cpu(sd_llc_size, cpu) = 1;
	}
	/* Every processor needs it from the start. */
	if (init_rootdomain(&def_root_domain))
		panic("no memory for the default root domain\n");
	atomic_set(&def_root_domain.refcount, 1);
}

void free_rootdomain(struct callback_head *rcu)
{
	struct root_domain *rd = container_of(rcu, struct root_domain, rcu);

	cpupri_cleanup(&rd->cpupri);
	cpudl_cleanup(&rd->cpudl);
	kfree(rd);
}

static struct root_domain *alloc_rootdomain(void)
{
	struct root_domain *rd = (struct root_domain *)kzalloc(sizeof(*rd), GFP_KERNEL);

	if (!rd)
		return nullptr;
	if (init_rootdomain(rd)) {
		kfree(rd);
		return nullptr;
	}
	return rd;
}

/* Keeps rd alive outside the run-queue locks (the push chain). */
void sched_get_rd(struct root_domain *rd)
{
	atomic_inc(&rd->refcount);
}

/* The last reference frees rd after a grace period; the default domain
 * keeps one of its own. */
void sched_put_rd(struct root_domain *rd)
{
	if (!atomic_dec_and_test(&rd->refcount))
		return;
	call_rcu(&rd->rcu, free_rootdomain);
}

/* Moves rq into rd; a processor that is active comes on line there.  The
 * old domain is freed after a grace period when this was its last run
 * queue. */
void rq_attach_root(struct rq *rq, struct root_domain *rd)
{
	struct root_domain *old_rd = nullptr;
	unsigned long flags;

	raw_spin_lock_irqsave(&rq->lock, flags);
	if (rq->rd) {
		old_rd = rq->rd;
		if (cpumask_test_cpu(rq->cpu, &old_rd->online))
			set_rq_offline(rq);
		cpumask_clear_cpu(rq->cpu, &old_rd->span);
		if (!atomic_dec_and_test(&old_rd->refcount))
			old_rd = nullptr;
	}
	atomic_inc(&rd->refcount);
	rq->rd = rd;
	cpumask_set_cpu(rq->cpu, &rd->span);
	if (cpumask_test_cpu(rq->cpu, cpu_active_mask))
		set_rq_online(rq);
	raw_spin_unlock_irqrestore(&rq->lock, flags);

	if (old_rd)
		call_rcu(&old_rd->rcu, free_rootdomain);
}

/*
 * The topology table.
 */

const struct cpumask *cpu_coregroup_mask(int cpu)
{
	return cpu_llc_shared_mask(cpu);
}

const struct cpumask *cpu_cpu_mask(int cpu)
{
	return cpumask_of_node(cpu_to_node(cpu));
}

int cpu_smt_flags(void)
{
	return SD_SHARE_CPUCAPACITY | SD_SHARE_PKG_RESOURCES;
}

int cpu_core_flags(void)
{
	return SD_SHARE_PKG_RESOURCES;
}

int cpu_numa_flags(void)
{
	return SD_NUMA;
}

static const struct cpumask *cpu_smt_mask_fn(int cpu)
{
	return cpu_smt_mask(cpu);
}

static struct sched_domain_topology_level default_topology[] = {
	{ .mask = cpu_smt_mask_fn, .sd_flags = cpu_smt_flags, .name = "SMT" },
	{ .mask = cpu_coregroup_mask, .sd_flags = cpu_core_flags, .name = "MC" },
	{ .mask = cpu_cpu_mask, .name = "DIE" },
	{},
};

struct sched_domain_topology_level *sched_domain_topology = default_topology;

#define for_each_sd_topology(tl) for (tl = sched_domain_topology; tl->mask; tl++)

void set_sched_topology(struct sched_domain_topology_level *tl)
{
	if (WARN_ON_ONCE(sched_smp_initialized))
		return;
	sched_domain_topology = tl;
}

/* The platform's packing priorities replace this where it has them. */
__weak int arch_asym_cpu_priority(int cpu)
{
	return -cpu;
}

int group_balance_cpu(struct sched_group *sg)
{
	return (int)cpumask_first(group_balance_mask(sg));
}

/*
 * Boot options.
 */

static int __init sched_debug_setup(char *str)
{
	sched_debug_enabled = true;
	return 0;
}

static int __init setup_relax_domain_level(char *str)
{
	if (kstrtoint(str, 0, &default_relax_domain_level))
		pr_warn("Unable to set relax_domain_level\n");
	return 1;
}

} /* extern "C" */

early_param("sched_debug", sched_debug_setup);
__setup("relax_domain_level=", setup_relax_domain_level);

/*
 * The debug report, printed as each CPU attaches its hierarchy.
 */

static int sched_domain_debug_one(struct sched_domain *sd, int cpu, int level,
				  struct cpumask *groupmask)
{
	struct sched_group *group = sd->groups;

	cpumask_clear(groupmask);

	printk(KERN_DEBUG "%*s domain-%d: ", level, "", level);
	if (!(sd->flags & SD_LOAD_BALANCE)) {
		printk(KERN_CONT "does not load-balance\n");
		if (sd->parent)
			printk(KERN_ERR "ERROR: !SD_LOAD_BALANCE domain has parent");
		return -1;
	}

	printk(KERN_CONT "span=%*pbl level=%s\n", cpumask_pr_args(sched_domain_span(sd)), sd->name);

	if (!cpumask_test_cpu(cpu, sched_domain_span(sd)))
		printk(KERN_ERR "ERROR: domain->span does not contain CPU%d\n", cpu);
	if (group && !cpumask_test_cpu(cpu, sched_group_span(group)))
		printk(KERN_ERR "ERROR: domain->groups does not contain CPU%d\n", cpu);

	printk(KERN_DEBUG "%*s groups:", level + 1, "");
	do {
		if (!group) {
			printk(KERN_CONT "\n");
			printk(KERN_ERR "ERROR: group is NULL\n");
			break;
		}
		if (cpumask_empty(sched_group_span(group))) {
			printk(KERN_CONT "\n");
			printk(KERN_ERR "ERROR: empty group\n");
			break;
		}
		if (!(sd->flags & SD_OVERLAP) &&
		    cpumask_intersects(groupmask, sched_group_span(group))) {
			printk(KERN_CONT "\n");
			printk(KERN_ERR "ERROR: repeated CPUs\n");
			break;
		}

		cpumask_or(groupmask, groupmask, sched_group_span(group));

		printk(KERN_CONT " %d:{ span=%*pbl", group->sgc->id,
		       cpumask_pr_args(sched_group_span(group)));
		if ((sd->flags & SD_OVERLAP) &&
		    !cpumask_equal(group_balance_mask(group), sched_group_span(group)))
			printk(KERN_CONT " mask=%*pbl", cpumask_pr_args(group_balance_mask(group)));
		if (group->sgc->capacity != SCHED_CAPACITY_SCALE)
			printk(KERN_CONT " cap=%lu", group->sgc->capacity);
		if (group == sd->groups && sd->child &&
		    !cpumask_equal(sched_domain_span(sd->child), sched_group_span(group)))
			printk(KERN_ERR "ERROR: domain->groups does not match domain->child\n");
		printk(KERN_CONT " }");

		group = group->next;
		if (group != sd->groups)
			printk(KERN_CONT ",");
	} while (group != sd->groups);
	printk(KERN_CONT "\n");

	if (!cpumask_equal(sched_domain_span(sd), groupmask))
		printk(KERN_ERR "ERROR: groups don't span domain->span\n");
	if (sd->parent && !cpumask_subset(groupmask, sched_domain_span(sd->parent)))
		printk(KERN_ERR "ERROR: parent span is not a superset of domain->span\n");
	return 0;
}

static void sched_domain_debug(struct sched_domain *sd, int cpu)
{
	int level = 0;

	if (!sched_debug_enabled)
		return;
	if (!sd) {
		printk(KERN_DEBUG "CPU%d attaching NULL sched-domain.\n", cpu);
		return;
	}
	printk(KERN_DEBUG "CPU%d attaching sched-domain(s):\n", cpu);
	for (; sd; sd = sd->parent, level++) {
		if (sched_domain_debug_one(sd, cpu, level, &sched_domains_tmpmask))
			break;
	}
}

/*
 * Degenerate levels and attaching.
 */

/* Flags that mean something only with two or more groups. */
#define SD_FLAGS_NEED_GROUPS                                                     \
	(SD_LOAD_BALANCE | SD_BALANCE_NEWIDLE | SD_BALANCE_FORK | SD_BALANCE_EXEC |  \
	 SD_SHARE_CPUCAPACITY | SD_ASYM_CPUCAPACITY | SD_SHARE_PKG_RESOURCES |       \
	 SD_SHARE_POWERDOMAIN)

extern "C" int sd_degenerate(struct sched_domain *sd)
{
	if (cpumask_weight(sched_domain_span(sd)) == 1)
		return 1;
	if ((sd->flags & SD_FLAGS_NEED_GROUPS) && sd->groups != sd->groups->next)
		return 0;
	if (sd->flags & SD_WAKE_AFFINE)
		return 0;
	return 1;
}

/* A parent that adds nothing to sd: degenerate itself, or the same span
 * with no flag sd lacks once the group-dependent ones of a single group
 * are set aside. */
static int sd_parent_degenerate(struct sched_domain *sd, struct sched_domain *parent)
{
	unsigned long cflags = (unsigned long)sd->flags, pflags = (unsigned long)parent->flags;

	if (sd_degenerate(parent))
		return 1;
	if (!cpumask_equal(sched_domain_span(sd), sched_domain_span(parent)))
		return 0;
	if (parent->groups == parent->groups->next) {
		pflags &= ~(unsigned long)(SD_LOAD_BALANCE | SD_BALANCE_NEWIDLE | SD_BALANCE_FORK |
					   SD_BALANCE_EXEC | SD_ASYM_CPUCAPACITY |
					   SD_SHARE_CPUCAPACITY | SD_SHARE_PKG_RESOURCES |
					   SD_PREFER_SIBLING | SD_SHARE_POWERDOMAIN);
		if (nr_node_ids == 1)
			pflags &= ~(unsigned long)SD_SERIALIZE;
	}
	if (~cflags & pflags)
		return 0;
	return 1;
}

extern "C" void free_sched_groups(struct sched_group *sg, int free_sgc)
{
	struct sched_group *first = sg, *next;

	if (!sg)
		return;
	do {
		next = sg->next;
		if (free_sgc && atomic_dec_and_test(&sg->sgc->ref))
			kfree(sg->sgc);
		if (atomic_dec_and_test(&sg->ref))
			kfree(sg);
		sg = next;
	} while (sg != first);
}

extern "C" void destroy_sched_domain(struct sched_domain *sd)
{
	/* Groups with their capacities; a shared record when unused. */
	free_sched_groups(sd->groups, 1);
	if (sd->shared && atomic_dec_and_test(&sd->shared->ref))
		kfree(sd->shared);
	kfree(sd);
}

static void destroy_sched_domains_rcu(struct callback_head *rcu)
{
	struct sched_domain *sd = container_of(rcu, struct sched_domain, rcu);

	while (sd) {
		struct sched_domain *parent = sd->parent;

		destroy_sched_domain(sd);
		sd = parent;
	}
}

static void destroy_sched_domains(struct sched_domain *sd)
{
	if (sd)
		call_rcu(&sd->rcu, destroy_sched_domains_rcu);
}

/* The highest domain of cpu such that it and every one below carry flag. */
static struct sched_domain *highest_flag_domain(int cpu, int flag)
{
	struct sched_domain *sd, *hsd = nullptr;

	for_each_domain(cpu, sd) {
		if (!(sd->flags & flag))
			break;
		hsd = sd;
	}
	return hsd;
}

static struct sched_domain *lowest_flag_domain(int cpu, int flag)
{
	struct sched_domain *sd;

	for_each_domain(cpu, sd) {
		if (sd->flags & flag)
			break;
	}
	return sd;
}

static void update_top_cache_domain(int cpu)
{
	struct sched_domain_shared *sds = nullptr;
	struct sched_domain *sd;
	int id = cpu, size = 1;

	sd = highest_flag_domain(cpu, SD_SHARE_PKG_RESOURCES);
	if (sd) {
		id = (int)cpumask_first(sched_domain_span(sd));
		size = (int)cpumask_weight(sched_domain_span(sd));
		sds = sd->shared;
	}
	rcu_assign_pointer(per_cpu(sd_llc, cpu), sd);
	per_cpu(sd_llc_size, cpu) = size;
	per_cpu(sd_llc_id, cpu) = id;
	rcu_assign_pointer(per_cpu(sd_llc_shared, cpu), sds);

	rcu_assign_pointer(per_cpu(sd_numa, cpu), lowest_flag_domain(cpu, SD_NUMA));
	rcu_assign_pointer(per_cpu(sd_asym, cpu), highest_flag_domain(cpu, SD_ASYM_PACKING));
}

/* Temporary: the domain sysctl directory comes with the sysctl tree; no
 * CPU's entries exist to rebuild. */
static void dirty_sched_domain_sysctl(int cpu)
{
}

static void register_sched_domain_sysctl(void)
{
}

static void unregister_sched_domain_sysctl(void)
{
}

/* Installs cpu's hierarchy sd (none detaches it) with root domain rd,
 * after dropping the levels that add nothing; the old hierarchy is freed
 * after a grace period.  Under sched_domains_mutex. */
extern "C" void cpu_attach_domain(struct sched_domain *sd, struct root_domain *rd, int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	struct sched_domain *tmp;

	for (tmp = sd; tmp;) {
		struct sched_domain *parent = tmp->parent;

		if (!parent)
			break;
		if (sd_parent_degenerate(tmp, parent)) {
			tmp->parent = parent->parent;
			if (parent->parent)
				parent->parent->child = tmp;
			/* Balancing across siblings stays wanted one level down. */
			if (parent->flags & SD_PREFER_SIBLING)
				tmp->flags |= SD_PREFER_SIBLING;
			destroy_sched_domain(parent);
		} else {
			tmp = tmp->parent;
		}
	}

	if (sd && sd_degenerate(sd)) {
		tmp = sd;
		sd = sd->parent;
		destroy_sched_domain(tmp);
		if (sd)
			sd->child = nullptr;
	}

	sched_domain_debug(sd, cpu);

	rq_attach_root(rq, rd);
	tmp = rq->sd;
	rcu_assign_pointer(rq->sd, sd);
	dirty_sched_domain_sysctl(cpu);
	destroy_sched_domains(tmp);

	update_top_cache_domain(cpu);
}

/*
 * Building.
 */

struct s_data {
	struct sched_domain **sd; /* each CPU's lowest domain */
	struct root_domain *rd;
};

enum s_alloc {
	sa_rootdomain,
	sa_sd,
	sa_sd_storage,
	sa_none,
};

/* The CPUs j of sg's span whose domain at this level has a child spanning
 * exactly the group: they may balance on the group's behalf. */
static void build_balance_mask(struct sched_domain *sd, struct sched_group *sg,
			       struct cpumask *mask)
{
	const struct cpumask *sg_span = sched_group_span(sg);
	struct sd_data *sdd = sd->private_data;
	int i;

	cpumask_clear(mask);
	for_each_cpu(i, sg_span) {
		struct sched_domain *sibling = sdd->sd[i];

		if (!sibling->child)
			continue;
		if (!cpumask_equal(sg_span, sched_domain_span(sibling->child)))
			continue;
		cpumask_set_cpu((unsigned int)i, mask);
	}
	WARN_ON_ONCE(cpumask_empty(mask));
}

static struct sched_group *build_group_from_child_sched_domain(struct sched_domain *sd, int cpu)
{
	struct sched_group *sg =
		(struct sched_group *)kzalloc_node(sizeof(*sg), GFP_KERNEL, cpu_to_node(cpu));

	if (!sg)
		return nullptr;
	if (sd->child)
		cpumask_copy(sched_group_span(sg), sched_domain_span(sd->child));
	else
		cpumask_copy(sched_group_span(sg), sched_domain_span(sd));
	atomic_inc(&sg->ref);
	return sg;
}

static void init_overlap_sched_group(struct sched_domain *sd, struct sched_group *sg)
{
	struct cpumask *mask = &sched_domains_tmpmask2;
	struct sd_data *sdd = sd->private_data;
	unsigned int cpu;

	build_balance_mask(sd, sg, mask);
	/* A group no CPU can balance for (warned above) is balanced by its
	 * first CPU rather than by a CPU past the end. */
	if (cpumask_empty(mask))
		cpumask_copy(mask, sched_group_span(sg));
	cpu = cpumask_first_and(sched_group_span(sg), mask);

	sg->sgc = sdd->sgc[cpu];
	if (atomic_inc_return(&sg->sgc->ref) == 1)
		cpumask_copy(group_balance_mask(sg), mask);
	else
		WARN_ON_ONCE(!cpumask_equal(group_balance_mask(sg), mask));

	sg->sgc->capacity = SCHED_CAPACITY_SCALE * cpumask_weight(sched_group_span(sg));
	sg->sgc->min_capacity = SCHED_CAPACITY_SCALE;
}

static int build_overlap_sched_groups(struct sched_domain *sd, int cpu)
{
	struct sched_group *first = nullptr, *last = nullptr, *sg;
	const struct cpumask *span = sched_domain_span(sd);
	struct cpumask *covered = &sched_domains_tmpmask;
	struct sd_data *sdd = sd->private_data;
	int i;

	cpumask_clear(covered);
	for_each_cpu_wrap(i, span, cpu) {
		struct sched_domain *sibling;

		if (cpumask_test_cpu(i, covered))
			continue;
		sibling = sdd->sd[i];
		/* Asymmetric distances: a CPU outside its own domain at this
		 * level builds no group here. */
		if (!cpumask_test_cpu(i, sched_domain_span(sibling)))
			continue;

		sg = build_group_from_child_sched_domain(sibling, cpu);
		if (!sg)
			goto fail;
		cpumask_or(covered, covered, sched_group_span(sg));
		init_overlap_sched_group(sd, sg);

		if (!first)
			first = sg;
		if (last)
			last->next = sg;
		last = sg;
		last->next = first;
	}
	sd->groups = first;
	return 0;

fail:
	free_sched_groups(first, 0);
	return -ENOMEM;
}

/* The group of cpu's domain at this level: its child's span, or cpu
 * alone at the lowest level; shared by every CPU of that span. */
static struct sched_group *get_group(int cpu, struct sd_data *sdd)
{
	struct sched_domain *sd = sdd->sd[cpu];
	struct sched_domain *child = sd->child;
	struct sched_group *sg;

	if (child)
		cpu = (int)cpumask_first(sched_domain_span(child));

	sg = sdd->sg[cpu];
	sg->sgc = sdd->sgc[cpu];
	atomic_inc(&sg->ref);
	atomic_inc(&sg->sgc->ref);

	if (child) {
		cpumask_copy(sched_group_span(sg), sched_domain_span(child));
		cpumask_copy(group_balance_mask(sg), sched_group_span(sg));
	} else {
		cpumask_set_cpu((unsigned int)cpu, sched_group_span(sg));
		cpumask_set_cpu((unsigned int)cpu, group_balance_mask(sg));
	}

	sg->sgc->capacity = SCHED_CAPACITY_SCALE * cpumask_weight(sched_group_span(sg));
	sg->sgc->min_capacity = SCHED_CAPACITY_SCALE;
	return sg;
}

static int build_sched_groups(struct sched_domain *sd, int cpu)
{
	struct sched_group *first = nullptr, *last = nullptr;
	struct sd_data *sdd = sd->private_data;
	const struct cpumask *span = sched_domain_span(sd);
	struct cpumask *covered = &sched_domains_tmpmask;
	int i;

	cpumask_clear(covered);
	for_each_cpu_wrap(i, span, cpu) {
		struct sched_group *sg;

		if (cpumask_test_cpu(i, covered))
			continue;
		sg = get_group(i, sdd);
		cpumask_or(covered, covered, sched_group_span(sg));
		if (!first)
			first = sg;
		if (last)
			last->next = sg;
		last = sg;
	}
	last->next = first;
	sd->groups = first;
	return 0;
}

/* Each group's weight and preferred packing CPU; the capacity once, by
 * the group's balancing CPU. */
static void init_sched_groups_capacity(int cpu, struct sched_domain *sd)
{
	struct sched_group *sg = sd->groups;

	WARN_ON(!sg);
	do {
		int c, max_cpu = -1;

		sg->group_weight = cpumask_weight(sched_group_span(sg));
		if (sd->flags & SD_ASYM_PACKING) {
			for_each_cpu(c, sched_group_span(sg)) {
				if (max_cpu < 0 || sched_asym_prefer(c, max_cpu))
					max_cpu = c;
			}
			sg->asym_prefer_cpu = max_cpu;
		}
		sg = sg->next;
	} while (sg != sd->groups);

	if (cpu != group_balance_cpu(sg))
		return;
	update_group_capacity(sd, cpu);
}

static void set_domain_attribute(struct sched_domain *sd, struct sched_domain_attr *attr)
{
	int request;

	if (!attr || attr->relax_domain_level < 0) {
		if (default_relax_domain_level < 0)
			return;
		request = default_relax_domain_level;
	} else {
		request = attr->relax_domain_level;
	}
	/* Idle and wake-up balancing only up to the requested level. */
	if (request < sd->level)
		sd->flags &= ~(SD_BALANCE_WAKE | SD_BALANCE_NEWIDLE);
	else
		sd->flags |= (SD_BALANCE_WAKE | SD_BALANCE_NEWIDLE);
}

static int sched_domains_curr_level;
extern "C" {
int sched_domains_numa_levels;
int *sched_domains_numa_distance;
int sched_max_numa_distance;
enum numa_topology_type sched_numa_topology_type;
}
extern "C" struct cpumask ***sched_domains_numa_masks;
struct cpumask ***sched_domains_numa_masks;

static struct sched_domain *sd_init(struct sched_domain_topology_level *tl,
				    const struct cpumask *cpu_map, struct sched_domain *child,
				    int cpu)
{
	struct sd_data *sdd = &tl->data;
	struct sched_domain *sd = sdd->sd[cpu];
	int sd_weight, sd_flags = 0, sd_id;

	/* The NUMA mask function reads the level being built. */
	sched_domains_curr_level = tl->numa_level;
	sd_weight = (int)cpumask_weight(tl->mask(cpu));

	if (tl->sd_flags)
		sd_flags = tl->sd_flags();
	if (WARN_ONCE(sd_flags & ~TOPOLOGY_SD_FLAGS, "wrong sd_flags in topology description\n"))
		sd_flags &= TOPOLOGY_SD_FLAGS;

	memset(sd, 0, sizeof(*sd));
	sd->min_interval = (unsigned long)sd_weight;
	sd->max_interval = 2 * (unsigned long)sd_weight;
	sd->busy_factor = 32;
	sd->imbalance_pct = 125;
	sd->flags = SD_LOAD_BALANCE | SD_BALANCE_NEWIDLE | SD_BALANCE_EXEC | SD_BALANCE_FORK |
		    SD_WAKE_AFFINE | sd_flags;
	sd->last_balance = jiffies;
	sd->balance_interval = (unsigned int)sd_weight;
	sd->next_decay_max_lb_cost = jiffies;
	sd->child = child;
	sd->name = tl->name;

	cpumask_and(sched_domain_span(sd), cpu_map, tl->mask(cpu));
	sd_id = (int)cpumask_first(sched_domain_span(sd));

	/* Wake-up balancing on every level up to an asymmetric one. */
	if (sd->flags & SD_ASYM_CPUCAPACITY) {
		for (struct sched_domain *t = sd; t; t = t->child)
			t->flags |= SD_BALANCE_WAKE;
	}

	if (sd->flags & SD_SHARE_CPUCAPACITY) {
		sd->flags |= SD_PREFER_SIBLING;
		sd->imbalance_pct = 110;
		sd->smt_gain = 1178; /* about 15% more than one thread */
	} else if (sd->flags & SD_SHARE_PKG_RESOURCES) {
		sd->imbalance_pct = 117;
		sd->cache_nice_tries = 1;
		sd->busy_idx = 2;
	} else if (sd->flags & SD_NUMA) {
		sd->cache_nice_tries = 2;
		sd->busy_idx = 3;
		sd->idle_idx = 2;
		sd->flags |= SD_SERIALIZE;
		if (sched_domains_numa_distance[tl->numa_level] > RECLAIM_DISTANCE)
			sd->flags &= ~(SD_BALANCE_EXEC | SD_BALANCE_FORK | SD_WAKE_AFFINE);
	} else {
		sd->flags |= SD_PREFER_SIBLING;
		sd->cache_nice_tries = 1;
		sd->busy_idx = 2;
		sd->idle_idx = 1;
	}

	if (sd->flags & SD_SHARE_PKG_RESOURCES) {
		sd->shared = sdd->sds[sd_id];
		atomic_inc(&sd->shared->ref);
		atomic_set(&sd->shared->nr_busy_cpus, sd_weight);
	}
	sd->private_data = sdd;
	return sd;
}

static struct sched_domain *build_sched_domain(struct sched_domain_topology_level *tl,
					       const struct cpumask *cpu_map,
					       struct sched_domain_attr *attr,
					       struct sched_domain *child, int cpu)
{
	struct sched_domain *sd = sd_init(tl, cpu_map, child, cpu);

	if (child) {
		sd->level = child->level + 1;
		if (sd->level > sched_domain_level_max)
			sched_domain_level_max = sd->level;
		child->parent = sd;

		if (!cpumask_subset(sched_domain_span(child), sched_domain_span(sd))) {
			pr_err("BUG: arch topology borken\n");
			pr_err("     the %s domain not a subset of the %s domain\n", child->name,
			       sd->name);
			/* Fix it up as well as we can. */
			cpumask_or(sched_domain_span(sd), sched_domain_span(sd),
				   sched_domain_span(child));
		}
	}
	set_domain_attribute(sd, attr);
	return sd;
}

static void __sdt_free(const struct cpumask *cpu_map)
{
	struct sched_domain_topology_level *tl;
	int j;

	for_each_sd_topology(tl) {
		struct sd_data *sdd = &tl->data;

		for_each_cpu(j, cpu_map) {
			if (sdd->sd) {
				struct sched_domain *sd = sdd->sd[j];

				/* Overlapping groups are the domain's own. */
				if (sd && (sd->flags & SD_OVERLAP))
					free_sched_groups(sd->groups, 0);
				kfree(sd);
			}
			if (sdd->sds)
				kfree(sdd->sds[j]);
			if (sdd->sg)
				kfree(sdd->sg[j]);
			if (sdd->sgc)
				kfree(sdd->sgc[j]);
		}
		kfree(sdd->sd);
		sdd->sd = nullptr;
		kfree(sdd->sds);
		sdd->sds = nullptr;
		kfree(sdd->sg);
		sdd->sg = nullptr;
		kfree(sdd->sgc);
		sdd->sgc = nullptr;
	}
}

template <typename T>
static T **alloc_cpu_array(void)
{
	return (T **)kcalloc(nr_cpu_ids, sizeof(T *), GFP_KERNEL);
}

/* Every level's domain, shared record, group and capacity record for each
 * CPU of the map; what was made stays for __sdt_free on failure. */
static int __sdt_alloc(const struct cpumask *cpu_map)
{
	struct sched_domain_topology_level *tl;
	int j;

	for_each_sd_topology(tl) {
		struct sd_data *sdd = &tl->data;

		sdd->sd = alloc_cpu_array<struct sched_domain>();
		sdd->sds = alloc_cpu_array<struct sched_domain_shared>();
		sdd->sg = alloc_cpu_array<struct sched_group>();
		sdd->sgc = alloc_cpu_array<struct sched_group_capacity>();
		if (!sdd->sd || !sdd->sds || !sdd->sg || !sdd->sgc)
			return -ENOMEM;

		for_each_cpu(j, cpu_map) {
			int node = cpu_to_node(j);
			struct sched_group *sg;

			sdd->sd[j] = (struct sched_domain *)kzalloc_node(sizeof(struct sched_domain),
									 GFP_KERNEL, node);
			if (!sdd->sd[j])
				return -ENOMEM;
			sdd->sds[j] = (struct sched_domain_shared *)kzalloc_node(
				sizeof(struct sched_domain_shared), GFP_KERNEL, node);
			if (!sdd->sds[j])
				return -ENOMEM;
			sg = (struct sched_group *)kzalloc_node(sizeof(struct sched_group),
								GFP_KERNEL, node);
			if (!sg)
				return -ENOMEM;
			sg->next = sg;
			sdd->sg[j] = sg;
			sdd->sgc[j] = (struct sched_group_capacity *)kzalloc_node(
				sizeof(struct sched_group_capacity), GFP_KERNEL, node);
			if (!sdd->sgc[j])
				return -ENOMEM;
			sdd->sgc[j]->id = j;
		}
	}
	return 0;
}

/* The records now owned by sd's hierarchy leave the level's arrays, so
 * that the clean-up keeps them. */
static void claim_allocations(int cpu, struct sched_domain *sd)
{
	struct sd_data *sdd = sd->private_data;

	WARN_ON_ONCE(sdd->sd[cpu] != sd);
	sdd->sd[cpu] = nullptr;
	if (atomic_read(&sdd->sds[cpu]->ref))
		sdd->sds[cpu] = nullptr;
	if (atomic_read(&sdd->sg[cpu]->ref))
		sdd->sg[cpu] = nullptr;
	if (atomic_read(&sdd->sgc[cpu]->ref))
		sdd->sgc[cpu] = nullptr;
}

static void __free_domain_allocs(struct s_data *d, enum s_alloc what, const struct cpumask *cpu_map)
{
	switch (what) {
	case sa_rootdomain:
		if (!atomic_read(&d->rd->refcount))
			free_rootdomain(&d->rd->rcu);
		fallthrough;
	case sa_sd:
		kfree(d->sd);
		fallthrough;
	case sa_sd_storage:
		__sdt_free(cpu_map);
		fallthrough;
	case sa_none:
		break;
	}
}

static enum s_alloc __visit_domain_allocation_hell(struct s_data *d, const struct cpumask *cpu_map)
{
	memset(d, 0, sizeof(*d));
	if (__sdt_alloc(cpu_map))
		return sa_sd_storage;
	d->sd = alloc_cpu_array<struct sched_domain>();
	if (!d->sd)
		return sa_sd_storage;
	d->rd = alloc_rootdomain();
	if (!d->rd)
		return sa_sd;
	return sa_rootdomain;
}

/* Builds and attaches the hierarchies of the CPUs of cpu_map with a new
 * root domain.  0 or -ENOMEM (nothing attached then).  Under
 * sched_domains_mutex. */
extern "C" int build_sched_domains(const struct cpumask *cpu_map, struct sched_domain_attr *attr)
{
	enum s_alloc alloc_state;
	struct sched_domain *sd;
	struct s_data d;
	struct rq *rq = nullptr;
	int i, ret = -ENOMEM;

	alloc_state = __visit_domain_allocation_hell(&d, cpu_map);
	if (alloc_state != sa_rootdomain)
		goto error;

	for_each_cpu(i, cpu_map) {
		struct sched_domain_topology_level *tl;

		sd = nullptr;
		for_each_sd_topology(tl) {
			sd = build_sched_domain(tl, cpu_map, attr, sd, i);
			if (tl == sched_domain_topology)
				d.sd[i] = sd;
			if (tl->flags & SDTL_OVERLAP)
				sd->flags |= SD_OVERLAP;
			if (cpumask_equal(cpu_map, sched_domain_span(sd)))
				break;
		}
	}

	for_each_cpu(i, cpu_map) {
		for (sd = d.sd[i]; sd; sd = sd->parent) {
			sd->span_weight = cpumask_weight(sched_domain_span(sd));
			if (sd->flags & SD_OVERLAP) {
				if (build_overlap_sched_groups(sd, i))
					goto error;
			} else {
				if (build_sched_groups(sd, i))
					goto error;
			}
		}
	}

	/* Capacities from the top CPU down, so that each group's balancing
	 * CPU (its first) computes it last. */
	for (i = (int)nr_cpu_ids - 1; i >= 0; i--) {
		if (!cpumask_test_cpu(i, cpu_map))
			continue;
		for (sd = d.sd[i]; sd; sd = sd->parent) {
			claim_allocations(i, sd);
			init_sched_groups_capacity(i, sd);
		}
	}

	rcu_read_lock();
	for_each_cpu(i, cpu_map) {
		rq = cpu_rq(i);
		sd = d.sd[i];
		if (rq->cpu_capacity_orig > READ_ONCE(d.rd->max_cpu_capacity))
			WRITE_ONCE(d.rd->max_cpu_capacity, rq->cpu_capacity_orig);
		cpu_attach_domain(sd, d.rd, i);
	}
	rcu_read_unlock();

	if (rq && sched_debug_enabled)
		pr_info("root domain span: %*pbl (max cpu_capacity = %lu)\n",
			cpumask_pr_args(cpu_map), rq->rd->max_cpu_capacity);

	ret = 0;
error:
	__free_domain_allocs(&d, alloc_state, cpu_map);
	return ret;
}

/*
 * Partitions.
 */

/* The current partitions and their attributes; fallback_doms when an
 * allocation failed. */
static cpumask_var_t *doms_cur;
static int ndoms_cur;
static struct sched_domain_attr *dattr_cur;
static cpumask_var_t fallback_doms;

extern "C" cpumask_var_t *alloc_sched_domains(unsigned int ndoms)
{
	return (cpumask_var_t *)kcalloc(ndoms, sizeof(cpumask_var_t), GFP_KERNEL);
}

extern "C" void free_sched_domains(cpumask_var_t doms[], unsigned int ndoms)
{
	kfree(doms);
}

extern "C" int dattrs_equal(struct sched_domain_attr *cur, int idx_cur,
			    struct sched_domain_attr *new_, int idx_new)
{
	struct sched_domain_attr tmp = { .relax_domain_level = -1 };

	if (!new_ && !cur)
		return 1;
	return !memcmp(cur ? (cur + idx_cur) : &tmp, new_ ? (new_ + idx_new) : &tmp,
		       sizeof(struct sched_domain_attr));
}

/* Makes doms_new (ndoms_new masks, owned from here on, with their
 * attributes dattr_new or none) the partitions, rebuilding only those
 * that changed.  NULL doms_new asks for the single default partition:
 * the active housekeeping CPUs. */
extern "C" void partition_sched_domains(int ndoms_new, cpumask_var_t doms_new[],
					struct sched_domain_attr *dattr_new)
{
	int i, j, n, new_topology;

	mutex_lock(&sched_domains_mutex);
	unregister_sched_domain_sysctl();
	new_topology = arch_update_cpu_topology();

	if (!doms_new) {
		WARN_ON_ONCE(dattr_new);
		n = 0;
		doms_new = alloc_sched_domains(1);
		if (doms_new) {
			n = 1;
			cpumask_and(doms_new[0], cpu_active_mask,
				    housekeeping_cpumask(HK_FLAG_DOMAIN));
		}
	} else {
		n = ndoms_new;
	}

	/* Detach the partitions that go away. */
	for (i = 0; i < ndoms_cur; i++) {
		for (j = 0; j < n && !new_topology; j++) {
			if (cpumask_equal(doms_cur[i], doms_new[j]) &&
			    dattrs_equal(dattr_cur, i, dattr_new, j))
				goto match1;
		}
		rcu_read_lock();
		for_each_cpu(j, doms_cur[i])
			cpu_attach_domain(nullptr, &def_root_domain, j);
		rcu_read_unlock();
match1:;
	}

	n = ndoms_cur;
	if (!doms_new) {
		doms_new = &fallback_doms;
		cpumask_and(doms_new[0], cpu_active_mask, housekeeping_cpumask(HK_FLAG_DOMAIN));
	}

	/* Build the new ones. */
	for (i = 0; i < ndoms_new; i++) {
		for (j = 0; j < n && !new_topology; j++) {
			if (cpumask_equal(doms_new[i], doms_cur[j]) &&
			    dattrs_equal(dattr_new, i, dattr_cur, j))
				goto match2;
		}
		/* Without memory the partition's CPUs stay on the default
		 * root domain without domains. */
		(void)build_sched_domains(doms_new[i], dattr_new ? dattr_new + i : nullptr);
match2:;
	}

	if (doms_cur != &fallback_doms)
		free_sched_domains(doms_cur, (unsigned int)ndoms_cur);
	kfree(dattr_cur);
	doms_cur = doms_new;
	dattr_cur = dattr_new;
	ndoms_cur = ndoms_new;

	register_sched_domain_sysctl();
	mutex_unlock(&sched_domains_mutex);
}

/* The boot-time build over cpu_map's housekeeping CPUs. */
extern "C" int sched_init_domains(const struct cpumask *cpu_map)
{
	int err;

	cpumask_clear(&sched_domains_tmpmask);
	cpumask_clear(&sched_domains_tmpmask2);
	cpumask_clear(fallback_doms);
	arch_update_cpu_topology();
	ndoms_cur = 1;
	doms_cur = alloc_sched_domains(1);
	if (!doms_cur)
		doms_cur = &fallback_doms;
	cpumask_and(doms_cur[0], cpu_map, housekeeping_cpumask(HK_FLAG_DOMAIN));
	err = build_sched_domains(doms_cur[0], nullptr);
	register_sched_domain_sysctl();
	return err;
}

/*
 * NUMA levels.
 */

static void sched_numa_warn(const char *str)
{
	static bool done;
	unsigned int i, j;

	if (done)
		return;
	done = true;

	printk(KERN_WARNING "ERROR: %s\n\n", str);
	for (i = 0; i < nr_node_ids; i++) {
		printk(KERN_WARNING "  ");
		for (j = 0; j < nr_node_ids; j++)
			printk(KERN_CONT "%02d ", node_distance((int)i, (int)j));
		printk(KERN_CONT "\n");
	}
	printk(KERN_WARNING "\n");
}

extern "C" bool find_numa_distance(int distance)
{
	if (distance == node_distance(0, 0))
		return true;
	for (int i = 0; i < sched_domains_numa_levels; i++) {
		if (sched_domains_numa_distance[i] == distance)
			return true;
	}
	return false;
}

static void init_numa_topology_type(void)
{
	int a, b, c, n = sched_max_numa_distance;

	if (sched_domains_numa_levels <= 2) {
		sched_numa_topology_type = NUMA_DIRECT;
		return;
	}
	for_each_online_node(a) {
		for_each_online_node(b) {
			/* The first pair of nodes at the largest distance. */
			if (node_distance(a, b) < n)
				continue;
			/* Some node closer to both: a glueless mesh. */
			for_each_online_node(c) {
				if (node_distance(a, c) < n && node_distance(b, c) < n) {
					sched_numa_topology_type = NUMA_GLUELESS_MESH;
					return;
				}
			}
			sched_numa_topology_type = NUMA_BACKPLANE;
			return;
		}
	}
}

#define NR_DISTANCE_VALUES 256

extern "C" void sched_init_numa(void)
{
	struct sched_domain_topology_level *tl;
	unsigned long *distance_map;
	struct cpumask ***masks;
	int nr_levels, i, j, k, d;

	/* The distinct distances, ascending. */
	distance_map = bitmap_zalloc(NR_DISTANCE_VALUES, GFP_KERNEL);
	if (!distance_map)
		return;
	for (i = 0; i < (int)nr_node_ids; i++) {
		for (j = 0; j < (int)nr_node_ids; j++) {
			d = node_distance(i, j);
			if (d < LOCAL_DISTANCE || d >= NR_DISTANCE_VALUES) {
				sched_numa_warn("Invalid distance value range");
				bitmap_free(distance_map);
				return;
			}
			__set_bit(d, distance_map);
		}
	}
	nr_levels = bitmap_weight(distance_map, NR_DISTANCE_VALUES);

	sched_domains_numa_distance = (int *)kcalloc((size_t)nr_levels, sizeof(int), GFP_KERNEL);
	if (!sched_domains_numa_distance) {
		bitmap_free(distance_map);
		return;
	}
	for (i = 0, j = 0; i < nr_levels; i++, j++) {
		j = (int)find_next_bit(distance_map, NR_DISTANCE_VALUES, (unsigned long)j);
		sched_domains_numa_distance[i] = j;
	}
	bitmap_free(distance_map);

	/* Never iterate partly built masks. */
	sched_domains_numa_levels = 0;

	masks = (struct cpumask ***)kcalloc((size_t)nr_levels, sizeof(void *), GFP_KERNEL);
	if (!masks)
		return;
	sched_domains_numa_masks = masks;
	for (i = 0; i < nr_levels; i++) {
		masks[i] = (struct cpumask **)kcalloc(nr_node_ids, sizeof(void *), GFP_KERNEL);
		if (!masks[i])
			return;
		for (j = 0; j < (int)nr_node_ids; j++) {
			struct cpumask *mask = (struct cpumask *)kzalloc(cpumask_size(), GFP_KERNEL);

			if (!mask)
				return;
			masks[i][j] = mask;
			for_each_node(k) {
				if (sched_debug_enabled && node_distance(j, k) != node_distance(k, j))
					sched_numa_warn("Node-distance not symmetric");
				if (node_distance(j, k) > sched_domains_numa_distance[i])
					continue;
				cpumask_or(mask, mask, cpumask_of_node(k));
			}
		}
	}

	/* The table in use, then NODE and one NUMA level per larger distance. */
	for (i = 0; sched_domain_topology[i].mask; i++)
		;
	tl = (struct sched_domain_topology_level *)kcalloc((size_t)(i + nr_levels + 1),
							     sizeof(*tl), GFP_KERNEL);
	if (!tl)
		return;
	for (i = 0; sched_domain_topology[i].mask; i++)
		tl[i] = sched_domain_topology[i];
	tl[i].mask = sd_numa_mask;
	tl[i].numa_level = 0;
	tl[i].name = "NODE";
	i++;
	for (j = 1; j < nr_levels; i++, j++) {
		tl[i].mask = sd_numa_mask;
		tl[i].sd_flags = cpu_numa_flags;
		tl[i].flags = SDTL_OVERLAP;
		tl[i].numa_level = j;
		tl[i].name = "NUMA";
	}

	sched_domain_topology = tl;
	sched_domains_numa_levels = nr_levels;
	sched_max_numa_distance = sched_domains_numa_distance[nr_levels - 1];
	init_numa_topology_type();
}

extern "C" void sched_domains_numa_masks_set(unsigned int cpu)
{
	int node = cpu_to_node((int)cpu);

	for (int i = 0; i < sched_domains_numa_levels; i++) {
		for (int j = 0; j < (int)nr_node_ids; j++) {
			if (node_distance(j, node) <= sched_domains_numa_distance[i])
				cpumask_set_cpu(cpu, sched_domains_numa_masks[i][j]);
		}
	}
}

extern "C" void sched_domains_numa_masks_clear(unsigned int cpu)
{
	for (int i = 0; i < sched_domains_numa_levels; i++) {
		for (int j = 0; j < (int)nr_node_ids; j++)
			cpumask_clear_cpu(cpu, sched_domains_numa_masks[i][j]);
	}
}

extern "C" const struct cpumask *sd_numa_mask(int cpu)
{
	return sched_domains_numa_masks[sched_domains_curr_level][cpu_to_node(cpu)];
}

/*
 * Group capacities and balance intervals.
 */

extern "C" {

/* Jiffies; 250 × online CPUs / 10 (update_max_interval). */
unsigned long max_load_balance_interval = HZ / 10;

void update_max_interval(void)
{
	max_load_balance_interval = (unsigned long)(unsigned int)(HZ * num_online_cpus() / 10);
}

/* sd's balance interval in jiffies, stretched while the CPU is busy. */
unsigned long get_sd_balance_interval(struct sched_domain *sd, int cpu_busy)
{
	unsigned long interval = sd->balance_interval;

	if (cpu_busy)
		interval *= sd->busy_factor;
	interval = msecs_to_jiffies((unsigned int)interval);
	if (interval < 1)
		interval = 1;
	if (interval > max_load_balance_interval)
		interval = max_load_balance_interval;
	return interval;
}

} /* extern "C" */

/* What real-time and deadline work leaves of a CPU for fair tasks. */
static void update_cpu_capacity(struct sched_domain *sd, int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long max = SCHED_CAPACITY_SCALE, used, capacity;
	struct sched_group *sdg = sd->groups;

	if ((sd->flags & SD_SHARE_CPUCAPACITY) && sd->span_weight > 1)
		max = sd->smt_gain / sd->span_weight;

	used = READ_ONCE(rq->avg_rt.util_avg) + READ_ONCE(rq->avg_dl.util_avg);
	capacity = used >= max ? 1 : max - used;

	rq->cpu_capacity_orig = max;
	rq->cpu_capacity = capacity;
	sdg->sgc->capacity = capacity;
	sdg->sgc->min_capacity = capacity;
}

extern "C" void update_group_capacity(struct sched_domain *sd, int cpu)
{
	struct sched_domain *child = sd->child;
	struct sched_group *group, *sdg = sd->groups;
	unsigned long capacity, min_capacity;
	unsigned long interval = get_sd_balance_interval(sd, 0);

	sdg->sgc->next_update = jiffies + interval;

	if (!child) {
		update_cpu_capacity(sd, cpu);
		return;
	}

	capacity = 0;
	min_capacity = ~0UL;

	if (child->flags & SD_OVERLAP) {
		int c;

		/* Overlapping groups have no lowest-level group of their own:
		 * add each CPU's. */
		for_each_cpu(c, sched_group_span(sdg)) {
			struct rq *rq = cpu_rq(c);
			struct sched_group_capacity *sgc;
			unsigned long term;

			/* While domains are built a CPU may have none yet. */
			if (unlikely(!rq->sd)) {
				term = rq->cpu_capacity;
			} else {
				sgc = rq->sd->groups->sgc;
				term = sgc->capacity;
			}
			capacity += term;
			if (term < min_capacity)
				min_capacity = term;
		}
	} else {
		group = child->groups;
		do {
			struct sched_group_capacity *sgc = group->sgc;

			capacity += sgc->capacity;
			if (sgc->min_capacity < min_capacity)
				min_capacity = sgc->min_capacity;
			group = group->next;
		} while (group != child->groups);
	}

	sdg->sgc->capacity = capacity;
	sdg->sgc->min_capacity = min_capacity;
}
