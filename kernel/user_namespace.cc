/* User namespaces: the initial one, the ID maps and the conversions every
 * user-boundary crossing makes.
 *
 * Maps are written once; readers take no lock.  A map of up to five
 * extents is scanned in place, a larger one searched in two sorted
 * arrays, one per direction. */
#include <tarel/bsearch.h>
#include <tarel/bug.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/mutex.h>
#include <tarel/nsproxy.h>
#include <tarel/proc_ns.h>
#include <tarel/slab.h>
#include <tarel/start_kernel.h>
#include <tarel/user_namespace.h>

extern "C" {
/* Each map is the identity of the whole 32-bit space. */
struct user_namespace init_user_ns = {
	.uid_map = { .nr_extents = 1, .extent = { { .first = 0, .lower_first = 0, .count = 4294967295U } } },
	.gid_map = { .nr_extents = 1, .extent = { { .first = 0, .lower_first = 0, .count = 4294967295U } } },
	.projid_map = { .nr_extents = 1,
			.extent = { { .first = 0, .lower_first = 0, .count = 4294967295U } } },
	.count = ATOMIC_INIT(3),
	.parent = nullptr,
	.level = 0,
	.owner = GLOBAL_ROOT_UID,
	.group = GLOBAL_ROOT_GID,
	.ns = { .stashed = ATOMIC64_INIT(0), .ops = nullptr, .inum = PROC_USER_INIT_INO },
	.flags = USERNS_INIT_FLAGS,
};

int overflowuid = DEFAULT_OVERFLOWUID;
int overflowgid = DEFAULT_OVERFLOWGID;
}

/* Serialises map writes, the setgroups switch and its readers. */
static DEFINE_MUTEX(userns_state_mutex);

static struct kmem_cache *user_ns_cachep;

/* Which range of an extent a lookup compares against. */
struct idmap_key {
	bool map_up;
	u32 id;
	u32 count;
};

/* -1 below the extent, 0 inside, 1 otherwise. */
static int cmp_map_id(const void *k, const void *e)
{
	const struct idmap_key *key = (const struct idmap_key *)k;
	const struct uid_gid_extent *el = (const struct uid_gid_extent *)e;
	u32 first = key->map_up ? el->lower_first : el->first;
	u32 last = first + el->count - 1;
	u32 id2 = key->id + key->count - 1;

	if (key->id < first)
		return -1;
	if (key->id <= last && id2 >= first && id2 <= last)
		return 0;
	return 1;
}

static struct uid_gid_extent *map_id_range_down_max(unsigned int extents,
						    struct uid_gid_map *map, u32 id, u32 count)
{
	struct idmap_key key = { .map_up = false, .id = id, .count = count };

	return (struct uid_gid_extent *)bsearch(&key, map->forward, extents,
						 sizeof(struct uid_gid_extent), cmp_map_id);
}

static struct uid_gid_extent *map_id_range_down_base(unsigned int extents,
						     struct uid_gid_map *map, u32 id, u32 count)
{
	u32 id2 = id + count - 1;

	for (unsigned int idx = 0; idx < extents; idx++) {
		u32 first = map->extent[idx].first;
		u32 last = first + map->extent[idx].count - 1;

		if (id >= first && id <= last && id2 >= first && id2 <= last)
			return &map->extent[idx];
	}
	return nullptr;
}

extern "C" u32 map_id_range_down(struct uid_gid_map *map, u32 id, u32 count)
{
	unsigned int extents = READ_ONCE(map->nr_extents);
	struct uid_gid_extent *extent;

	/* The extents were stored before their count. */
	smp_rmb();
	if (extents <= UID_GID_MAP_MAX_BASE_EXTENTS)
		extent = map_id_range_down_base(extents, map, id, count);
	else
		extent = map_id_range_down_max(extents, map, id, count);
	if (!extent)
		return (u32)-1;
	return (id - extent->first) + extent->lower_first;
}

static u32 map_id_down(struct uid_gid_map *map, u32 id)
{
	return map_id_range_down(map, id, 1);
}

extern "C" u32 map_id_up(struct uid_gid_map *map, u32 id)
{
	unsigned int extents = READ_ONCE(map->nr_extents);
	struct uid_gid_extent *extent = nullptr;

	smp_rmb();
	if (extents <= UID_GID_MAP_MAX_BASE_EXTENTS) {
		for (unsigned int idx = 0; idx < extents; idx++) {
			u32 first = map->extent[idx].lower_first;
			u32 last = first + map->extent[idx].count - 1;

			if (id >= first && id <= last) {
				extent = &map->extent[idx];
				break;
			}
		}
	} else {
		struct idmap_key key = { .map_up = true, .id = id, .count = 1 };

		extent = (struct uid_gid_extent *)bsearch(&key, map->reverse, extents,
							   sizeof(struct uid_gid_extent), cmp_map_id);
	}
	if (!extent)
		return (u32)-1;
	return (id - extent->lower_first) + extent->first;
}

extern "C" {

kuid_t make_kuid(struct user_namespace *ns, uid_t uid)
{
	return KUIDT_INIT(map_id_down(&ns->uid_map, uid));
}

uid_t from_kuid(struct user_namespace *targ, kuid_t kuid)
{
	return map_id_up(&targ->uid_map, __kuid_val(kuid));
}

uid_t from_kuid_munged(struct user_namespace *targ, kuid_t kuid)
{
	uid_t uid = from_kuid(targ, kuid);

	if (uid == (uid_t)-1)
		uid = overflowuid;
	return uid;
}

kgid_t make_kgid(struct user_namespace *ns, gid_t gid)
{
	return KGIDT_INIT(map_id_down(&ns->gid_map, gid));
}

gid_t from_kgid(struct user_namespace *targ, kgid_t kgid)
{
	return map_id_up(&targ->gid_map, __kgid_val(kgid));
}

gid_t from_kgid_munged(struct user_namespace *targ, kgid_t kgid)
{
	gid_t gid = from_kgid(targ, kgid);

	if (gid == (gid_t)-1)
		gid = overflowgid;
	return gid;
}

kprojid_t make_kprojid(struct user_namespace *ns, projid_t projid)
{
	return KPROJIDT_INIT(map_id_down(&ns->projid_map, projid));
}

projid_t from_kprojid(struct user_namespace *targ, kprojid_t kprojid)
{
	return map_id_up(&targ->projid_map, kprojid.val);
}

projid_t from_kprojid_munged(struct user_namespace *targ, kprojid_t kprojid)
{
	projid_t projid = from_kprojid(targ, kprojid);

	if (projid == (projid_t)-1)
		projid = 65534;
	return projid;
}

bool in_userns(const struct user_namespace *ancestor, const struct user_namespace *child)
{
	const struct user_namespace *ns;

	for (ns = child; ns->level > ancestor->level; ns = ns->parent)
		;
	return ns == ancestor;
}

bool current_in_userns(const struct user_namespace *target_ns)
{
	return in_userns(target_ns, current_user_ns());
}

bool userns_may_setgroups(const struct user_namespace *ns)
{
	bool allowed;

	mutex_lock(&userns_state_mutex);
	/* A group map must exist, and setgroups must not be denied. */
	allowed = ns->gid_map.nr_extents != 0;
	allowed = allowed && (ns->flags & USERNS_SETGROUPS_ALLOWED);
	mutex_unlock(&userns_state_mutex);
	return allowed;
}

/* Temporary: child user namespaces come with namespace creation; until
 * then only the initial namespace exists, which is never released, and
 * a request for a new one is refused (-EINVAL). */
void __put_user_ns(struct user_namespace *ns)
{
	WARN_ONCE(1, "last reference of a user namespace dropped\n");
}

int create_user_ns(struct cred *new_cred)
{
	return -EINVAL;
}

/* New credentials in a new child namespace through new_cred when the
 * flags ask for one; 0 and nothing done otherwise. */
int unshare_userns(unsigned long unshare_flags, struct cred **new_cred)
{
	struct cred *cred;
	int err;

	if (!(unshare_flags & CLONE_NEWUSER))
		return 0;
	cred = prepare_creds();
	if (!cred)
		return -ENOMEM;
	err = create_user_ns(cred);
	if (err)
		put_cred(cred);
	else
		*new_cred = cred;
	return err;
}

void __init user_namespaces_init(void)
{
	user_ns_cachep = kmem_cache_create("user_namespace", sizeof(struct user_namespace), 0,
					   SLAB_PANIC, nullptr);
}

} /* extern "C" */
