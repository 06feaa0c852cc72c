// The notification entries while no group can watch anything: every event
// reaches no one and refuses nothing, and rename cookies are fresh.
#include <gtest/gtest.h>

#include <set>

#include <tarel/fs.h>
#include <tarel/fsnotify_backend.h>

namespace {

TEST(Fsnotify, RenameCookiesAreFresh)
{
	std::set<u32> seen;
	for (int k = 0; k < 1000; k++)
		EXPECT_TRUE(seen.insert(fsnotify_get_cookie()).second) << "call " << k;
	EXPECT_EQ(seen.count(0), 0u);
}

TEST(Fsnotify, EventsReachNoOneAndRefuseNothing)
{
	inode dir{}, child{};
	dentry parent{}, d{};
	parent.d_inode = &dir;
	d.d_inode = &child;
	d.d_parent = &parent;
	d.d_flags = DENTRY_FSNOTIFY_PARENT_WATCHED;
	path p = { nullptr, &d };
	for (u32 mask : { FSN_ACCESS_PERM, FSN_OPEN_PERM, FSN_MODIFY, FSN_CREATE | FSN_ISDIR }) {
		EXPECT_EQ(__fsnotify_parent(&p, nullptr, mask), 0) << mask;
		EXPECT_EQ(__fsnotify_parent(nullptr, &d, mask), 0) << mask;
		EXPECT_EQ(fsnotify(&child, mask, &p, FSNOTIFY_EVENT_PATH, nullptr, 0), 0) << mask;
		EXPECT_EQ(fsnotify(&dir, mask | FSN_EVENT_ON_CHILD, &child, FSNOTIFY_EVENT_INODE,
				   d.d_name.name, 0), 0) << mask;
	}
}

} // namespace
