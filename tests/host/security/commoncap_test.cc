// The capability rules over fixture user namespaces: the walk of
// cap_capable, the capability subset of commit_creds, and the set-ID
// fix-ups.
#include <gtest/gtest.h>

#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/user_namespace.h>

namespace {

// A namespace below parent owned by owner.
struct user_namespace child_ns(struct user_namespace *parent, uid_t owner)
{
	struct user_namespace ns = {};

	atomic_set(&ns.count, 1);
	ns.parent = parent;
	ns.level = parent->level + 1;
	ns.owner = KUIDT_INIT(owner);
	return ns;
}

struct cred cred_in(struct user_namespace *ns, uid_t euid, kernel_cap_t caps)
{
	struct cred c = {};

	c.user_ns = ns;
	c.uid = c.euid = c.suid = c.fsuid = KUIDT_INIT(euid);
	c.cap_effective = c.cap_permitted = caps;
	return c;
}

TEST(CapCapable, OwnerOfAChildNamespace)
{
	struct user_namespace child = child_ns(&init_user_ns, 1000);
	struct user_namespace grandchild = child_ns(&child, 2000);
	struct user_namespace other = child_ns(&init_user_ns, 1001);
	struct cred outer = cred_in(&init_user_ns, 1000, CAP_EMPTY_SET);
	struct cred stranger = cred_in(&init_user_ns, 1001, CAP_EMPTY_SET);
	struct cred inner = cred_in(&child, 0, CAP_FULL_SET);
	struct cred root = cred_in(&init_user_ns, 0, CAP_FULL_SET);
	const struct {
		const char *what;
		const struct cred *cred;
		struct user_namespace *ns;
		int result;
	} cases[] = {
		{ "the owner in its child", &outer, &child, 0 },
		{ "the owner below its child", &outer, &grandchild, 0 },
		{ "the owner in its own namespace, no capabilities", &outer, &init_user_ns, -EPERM },
		{ "another user in the child", &stranger, &child, -EPERM },
		{ "the other user owns a sibling", &stranger, &other, 0 },
		{ "inside the child, in the initial namespace", &inner, &init_user_ns, -EPERM },
		{ "inside the child, in a sibling", &inner, &other, -EPERM },
		{ "inside the child, in the child", &inner, &child, 0 },
		{ "inside the child, below it", &inner, &grandchild, 0 },
		{ "root of the initial namespace below it", &root, &grandchild, 0 },
	};

	for (const auto &c : cases)
		for (int cap = 0; cap <= CAP_LAST_CAP; cap++)
			EXPECT_EQ(cap_capable(c.cred, c.ns, cap, CAP_OPT_NONE), c.result)
				<< c.what << ", capability " << cap;
}

TEST(CapCapable, EffectiveSetInOwnNamespace)
{
	kernel_cap_t some = CAP_EMPTY_SET;

	cap_raise(some, CAP_KILL);
	cap_raise(some, CAP_AUDIT_READ);
	struct cred c = cred_in(&init_user_ns, 1000, some);

	for (int cap = 0; cap <= CAP_LAST_CAP; cap++)
		EXPECT_EQ(cap_capable(&c, &init_user_ns, cap, CAP_OPT_NONE),
			  cap == CAP_KILL || cap == CAP_AUDIT_READ ? 0 : -EPERM)
			<< cap;
}

TEST(CredCapIssubset, ChildNamespaceOfTheOwner)
{
	struct user_namespace child = child_ns(&init_user_ns, 1000);
	struct user_namespace grandchild = child_ns(&child, 1000);
	struct user_namespace foreign = child_ns(&init_user_ns, 1001);
	kernel_cap_t kill_only = CAP_EMPTY_SET;

	cap_raise(kill_only, CAP_KILL);
	struct cred old = cred_in(&init_user_ns, 1000, kill_only);
	struct cred in_child = cred_in(&child, 0, CAP_FULL_SET);
	struct cred in_grandchild = cred_in(&grandchild, 0, CAP_FULL_SET);
	struct cred in_foreign = cred_in(&foreign, 0, CAP_FULL_SET);
	struct cred fewer = cred_in(&init_user_ns, 1000, CAP_EMPTY_SET);
	struct cred more = cred_in(&init_user_ns, 1000, CAP_FULL_SET);
	const struct {
		const char *what;
		const struct cred *new_cred;
		bool subset;
	} cases[] = {
		{ "a child owned by the old euid", &in_child, true },
		{ "below a child owned by the old euid", &in_grandchild, true },
		{ "a child owned by another user", &in_foreign, false },
		{ "fewer capabilities, same namespace", &fewer, true },
		{ "the same capabilities", &old, true },
		{ "more capabilities, same namespace", &more, false },
	};

	for (const auto &c : cases)
		EXPECT_EQ(cred_cap_issubset(&old, c.new_cred), c.subset) << c.what;
	// From inside the child, the initial namespace is never a subset.
	EXPECT_FALSE(cred_cap_issubset(&in_child, &more));
}

TEST(CapTaskFixSetuid, FileSystemSetFollowsFsuid)
{
	struct cred old = cred_in(&init_user_ns, 0, CAP_FULL_SET);
	struct cred to_user = old, back = cred_in(&init_user_ns, 1000, CAP_FULL_SET);

	to_user.fsuid = KUIDT_INIT(1000);
	ASSERT_EQ(cap_task_fix_setuid(&to_user, &old, 8), 0);
	EXPECT_TRUE(cap_isclear(cap_intersect(to_user.cap_effective, CAP_FS_SET)));
	EXPECT_TRUE(cap_issubset(cap_drop(CAP_FULL_SET, CAP_FS_SET), to_user.cap_effective));

	struct cred from_user = back;
	from_user.cap_effective = CAP_EMPTY_SET;
	struct cred new_root = from_user;
	new_root.fsuid = GLOBAL_ROOT_UID;
	ASSERT_EQ(cap_task_fix_setuid(&new_root, &from_user, 8), 0);
	EXPECT_TRUE(cap_issubset(CAP_FS_SET, new_root.cap_effective));
	EXPECT_TRUE(cap_issubset(new_root.cap_effective, CAP_FS_SET));

	EXPECT_EQ(cap_task_fix_setuid(&to_user, &old, 3), -EINVAL);
}

} // namespace
