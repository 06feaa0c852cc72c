// Per-namespace counts and per-user records.
#include <gtest/gtest.h>

#include <tarel/sched/user.h>
#include <tarel/user_namespace.h>

#include "support/host_services.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
int uid_cache_init(void);
}

namespace {

// A namespace with every limit at max.
struct user_namespace limited_ns(struct user_namespace *parent, int max)
{
	struct user_namespace ns = {};

	atomic_set(&ns.count, 1);
	ns.parent = parent;
	ns.level = parent ? parent->level + 1 : 0;
	for (int &m : ns.ucount_max)
		m = max;
	return ns;
}

TEST(Ucounts, LimitAtAnyLevelUndoesTheLowerOnes)
{
	struct user_namespace top = limited_ns(nullptr, 2);
	struct user_namespace child = limited_ns(&top, 5);
	const kuid_t owner = KUIDT_INIT(1000), user = KUIDT_INIT(1001);

	// The child's creation is charged in the top namespace.
	child.ucounts = inc_ucount(&top, owner, UCOUNT_USER_NAMESPACES);
	ASSERT_NE(child.ucounts, nullptr);

	struct ucounts *a = inc_ucount(&child, user, UCOUNT_UTS_NAMESPACES);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(atomic_read(&a->ucount[UCOUNT_UTS_NAMESPACES]), 1);
	EXPECT_EQ(atomic_read(&child.ucounts->ucount[UCOUNT_UTS_NAMESPACES]), 1);

	struct ucounts *b = inc_ucount(&child, user, UCOUNT_UTS_NAMESPACES);
	ASSERT_EQ(b, a) << "one entry per namespace and user";
	EXPECT_EQ(a->count, 2);
	EXPECT_EQ(atomic_read(&child.ucounts->ucount[UCOUNT_UTS_NAMESPACES]), 2);

	// The top namespace is at its limit of 2: nothing is counted.
	EXPECT_EQ(inc_ucount(&child, user, UCOUNT_UTS_NAMESPACES), nullptr);
	EXPECT_EQ(atomic_read(&a->ucount[UCOUNT_UTS_NAMESPACES]), 2);
	EXPECT_EQ(atomic_read(&child.ucounts->ucount[UCOUNT_UTS_NAMESPACES]), 2);
	EXPECT_EQ(a->count, 2);

	// Another type still has room.
	struct ucounts *c = inc_ucount(&child, user, UCOUNT_IPC_NAMESPACES);
	EXPECT_EQ(c, a);
	dec_ucount(c, UCOUNT_IPC_NAMESPACES);

	dec_ucount(b, UCOUNT_UTS_NAMESPACES);
	dec_ucount(a, UCOUNT_UTS_NAMESPACES);
	EXPECT_EQ(atomic_read(&child.ucounts->ucount[UCOUNT_UTS_NAMESPACES]), 0);
	dec_ucount(child.ucounts, UCOUNT_USER_NAMESPACES);
}

TEST(Ucounts, ChildLimitRefusesFirst)
{
	struct user_namespace top = limited_ns(nullptr, 10);
	struct user_namespace child = limited_ns(&top, 1);

	child.ucounts = inc_ucount(&top, KUIDT_INIT(0), UCOUNT_USER_NAMESPACES);
	ASSERT_NE(child.ucounts, nullptr);
	struct ucounts *a = inc_ucount(&child, KUIDT_INIT(7), UCOUNT_PID_NAMESPACES);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(inc_ucount(&child, KUIDT_INIT(7), UCOUNT_PID_NAMESPACES), nullptr);
	EXPECT_EQ(atomic_read(&child.ucounts->ucount[UCOUNT_PID_NAMESPACES]), 1);
	dec_ucount(a, UCOUNT_PID_NAMESPACES);
	dec_ucount(child.ucounts, UCOUNT_USER_NAMESPACES);
}

TEST(Ucounts, DecrementFromZeroWarns)
{
	struct user_namespace top = limited_ns(nullptr, 10);
	struct ucounts *a = inc_ucount(&top, KUIDT_INIT(3), UCOUNT_MNT_NAMESPACES);
	struct ucounts *b = inc_ucount(&top, KUIDT_INIT(3), UCOUNT_NET_NAMESPACES);
	unsigned int warnings = tarel_host_warn_count;

	ASSERT_NE(a, nullptr);
	ASSERT_EQ(a, b);
	dec_ucount(a, UCOUNT_MNT_NAMESPACES);
	EXPECT_EQ(tarel_host_warn_count, warnings);
	// The entry is still held by b; its MNT counter is at 0.
	dec_ucount(inc_ucount(&top, KUIDT_INIT(3), UCOUNT_NET_NAMESPACES), UCOUNT_MNT_NAMESPACES);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_EQ(atomic_read(&b->ucount[UCOUNT_MNT_NAMESPACES]), 0);
	dec_ucount(b, UCOUNT_NET_NAMESPACES);
	// The NET counter had been raised twice and lowered once.
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
}

TEST(UserRecords, OneRecordPerUser)
{
	uid_cache_init();
	long live = tarel_host_slab_live();
	struct user_struct *a = alloc_uid(KUIDT_INIT(4242));
	struct user_struct *b = alloc_uid(KUIDT_INIT(4242));

	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a, b);
	EXPECT_EQ(refcount_read(&a->__count), 2u);
	EXPECT_EQ(find_user(KUIDT_INIT(4242)), a);
	free_uid(a);
	free_uid(b);
	EXPECT_EQ(tarel_host_slab_live(), live + 1) << "a reference is left";
	free_uid(a);
	EXPECT_EQ(tarel_host_slab_live(), live);
	EXPECT_EQ(find_user(KUIDT_INIT(4242)), nullptr);

	// Root's record is always there, and never freed.
	struct user_struct *root = alloc_uid(GLOBAL_ROOT_UID);
	EXPECT_EQ(root, &root_user);
	free_uid(root);
	EXPECT_EQ(find_user(GLOBAL_ROOT_UID), &root_user);
	free_uid(&root_user);
	free_uid(nullptr);
}

} // namespace
