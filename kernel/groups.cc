/* Supplementary groups: the record credentials share, its sorting and
 * search, and the membership tests of permission checks.  A record is
 * immutable once installed in credentials. */
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/slab.h>
#include <tarel/sort.h>
#include <tarel/uaccess.h>
#include <tarel/user_namespace.h>

extern "C" {
struct group_info init_groups = { .usage = ATOMIC_INIT(2), .ngroups = 0 };
}

extern "C" struct group_info *groups_alloc(int gidsetsize)
{
	struct group_info *gi;
	size_t len = sizeof(struct group_info) + sizeof(kgid_t) * (size_t)gidsetsize;

	/* Slab first, without retries; virtually contiguous memory when a
	 * large list finds no contiguous pages. */
	gi = (struct group_info *)kvmalloc(len, GFP_KERNEL_ACCOUNT);
	if (!gi)
		return nullptr;
	atomic_set(&gi->usage, 1);
	gi->ngroups = gidsetsize;
	return gi;
}

extern "C" void groups_free(struct group_info *group_info)
{
	kvfree(group_info);
}

extern "C" int groups_to_user(gid_t __user *grouplist, const struct group_info *group_info)
{
	struct user_namespace *user_ns = current_user_ns();
	int count = group_info->ngroups;

	for (int i = 0; i < count; i++) {
		gid_t gid = from_kgid_munged(user_ns, group_info->gid[i]);

		if (put_user(gid, grouplist + i))
			return -EFAULT;
	}
	return 0;
}

extern "C" int groups_from_user(struct group_info *group_info, const gid_t __user *grouplist)
{
	struct user_namespace *user_ns = current_user_ns();
	int count = group_info->ngroups;

	for (int i = 0; i < count; i++) {
		gid_t gid;
		kgid_t kgid;

		if (get_user(gid, grouplist + i))
			return -EFAULT;
		kgid = make_kgid(user_ns, gid);
		if (!gid_valid(kgid))
			return -EINVAL;
		group_info->gid[i] = kgid;
	}
	return 0;
}

static int gid_cmp(const void *_a, const void *_b)
{
	kgid_t a = *(const kgid_t *)_a;
	kgid_t b = *(const kgid_t *)_b;

	return gid_gt(a, b) - gid_lt(a, b);
}

extern "C" void groups_sort(struct group_info *group_info)
{
	sort(group_info->gid, group_info->ngroups, sizeof(*group_info->gid), gid_cmp, nullptr);
}

extern "C" int groups_search(const struct group_info *group_info, kgid_t grp)
{
	unsigned int left, right;

	if (!group_info)
		return 0;
	left = 0;
	right = group_info->ngroups;
	while (left < right) {
		unsigned int mid = (left + right) / 2;

		if (gid_gt(grp, group_info->gid[mid]))
			left = mid + 1;
		else if (gid_lt(grp, group_info->gid[mid]))
			right = mid;
		else
			return 1;
	}
	return 0;
}

/* Installs the groups in credentials being prepared. */
extern "C" void set_groups(struct cred *new_cred, struct group_info *group_info)
{
	put_group_info(new_cred->group_info);
	get_group_info(group_info);
	new_cred->group_info = group_info;
}

extern "C" int set_current_groups(struct group_info *group_info)
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return -ENOMEM;
	set_groups(new_cred, group_info);
	return commit_creds(new_cred);
}

extern "C" bool may_setgroups(void)
{
	struct user_namespace *user_ns = current_user_ns();

	return ns_capable(user_ns, CAP_SETGID) && userns_may_setgroups(user_ns);
}

extern "C" bool in_group_p(kgid_t grp)
{
	const struct cred *cred = current_cred();

	if (gid_eq(grp, cred->fsgid))
		return true;
	return groups_search(cred->group_info, grp);
}

extern "C" bool in_egroup_p(kgid_t grp)
{
	const struct cred *cred = current_cred();

	if (gid_eq(grp, cred->egid))
		return true;
	return groups_search(cred->group_info, grp);
}

#include <tarel/syscalls.h>

/* The number of groups; with gidsetsize 0 nothing is copied, else a
 * buffer too small is refused. */
SYSCALL_DEFINE2(getgroups, int, gidsetsize, gid_t __user *, grouplist)
{
	const struct cred *cred = current_cred();
	int i;

	if (gidsetsize < 0)
		return -EINVAL;
	i = cred->group_info->ngroups;
	if (gidsetsize) {
		if (i > gidsetsize)
			return -EINVAL;
		if (groups_to_user(grouplist, cred->group_info))
			return -EFAULT;
	}
	return i;
}

SYSCALL_DEFINE2(setgroups, int, gidsetsize, gid_t __user *, grouplist)
{
	struct group_info *group_info;
	int retval;

	if (!may_setgroups())
		return -EPERM;
	if ((unsigned int)gidsetsize > NGROUPS_MAX)
		return -EINVAL;

	group_info = groups_alloc(gidsetsize);
	if (!group_info)
		return -ENOMEM;
	retval = groups_from_user(group_info, grouplist);
	if (retval) {
		put_group_info(group_info);
		return retval;
	}
	groups_sort(group_info);
	retval = set_current_groups(group_info);
	put_group_info(group_info);
	return retval;
}
