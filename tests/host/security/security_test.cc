// The security calls as they answer with no module beyond the capability
// rules: each point's default, the private-inode exemptions, the stores
// made before any module is asked, the permission events of reads and
// opens, and the overcommit question's administrator flag.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/fs.h>
#include <tarel/fsnotify_backend.h>
#include <tarel/mman.h>
#include <tarel/security.h>
#include <tarel/user_namespace.h>

namespace {

// What the notification entries were told, in order.
struct NotifyCall {
	std::string entry;
	u32 mask;
	const void *data;
	int data_is;
	const void *object; // the parent call's dentry, or fsnotify's inode
};

struct Notifications {
	std::vector<NotifyCall> calls;
	int parent_answer = 0;
	int inode_answer = 0;
} notes;

struct Overcommit {
	int calls = 0;
	int cap_sys_admin = -1;
	long pages = 0;
	int answer = 0;
} overcommit;

} // namespace

// The notification entries and the overcommit rule that the wrappers call,
// recording what they were given.
extern "C" int fsnotify(struct inode *to_tell, u32 mask, const void *data, int data_is,
			const unsigned char *file_name, u32 cookie)
{
	EXPECT_EQ(file_name, nullptr);
	EXPECT_EQ(cookie, 0u);
	notes.calls.push_back({ "fsnotify", mask, data, data_is, to_tell });
	return notes.inode_answer;
}

extern "C" int __fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask)
{
	notes.calls.push_back({ "parent", mask, path, 0, dentry });
	return notes.parent_answer;
}

extern "C" int __vm_enough_memory(struct mm_struct *mm, long pages, int cap_sys_admin)
{
	overcommit.calls++;
	overcommit.cap_sys_admin = cap_sys_admin;
	overcommit.pages = pages;
	return overcommit.answer;
}

namespace {

// A directory with one child, an open file of the child, and their paths;
// every inode ordinary or every inode private.
struct Tree {
	inode dir_inode{}, child_inode{}, target_inode{};
	dentry dir{}, child{}, target{};
	path dir_path{}, child_path{};
	file filp{};

	explicit Tree(bool is_private)
	{
		unsigned int flags = is_private ? INODE_PRIVATE : 0;
		dir_inode.i_mode = 0040755;
		child_inode.i_mode = target_inode.i_mode = 0100644;
		for (inode *i : { &dir_inode, &child_inode, &target_inode })
			i->i_flags = flags;
		dir.d_inode = &dir_inode;
		child.d_inode = &child_inode;
		target.d_inode = &target_inode;
		child.d_parent = target.d_parent = &dir;
		dir_path.dentry = &dir;
		child_path.dentry = &child;
		filp.f_path = child_path;
		filp.f_inode = &child_inode;
		filp.f_mode = 0x1; // read
	}
};

int recorded_initxattrs_calls;

int record_initxattrs(struct inode *, const struct xattr *, void *)
{
	recorded_initxattrs_calls++;
	return -EIO;
}

struct AnswerCase {
	const char *call;
	std::function<int(Tree &)> run;
	int ordinary;
	int with_private;
};

TEST(SecurityCalls, AnswerWithNoModule)
{
	static char opt[] = "context=x";
	static char *opts[] = { opt };
	static int opt_flags[] = { 1 };
	const AnswerCase cases[] = {
		{ "inode_permission", [](Tree &t) { return security_inode_permission(&t.child_inode, PERM_READ); }, 0, 0 },
		{ "path_mkdir", [](Tree &t) { return security_path_mkdir(&t.dir_path, &t.child, 0755); }, 0, 0 },
		{ "inode_create", [](Tree &t) { return security_inode_create(&t.dir_inode, &t.child, 0644); }, 0, 0 },
		{ "file_open", [](Tree &t) { return security_file_open(&t.filp); }, 0, 0 },
		{ "getprocattr",
		  [](Tree &) {
			  char name[] = "current";
			  char *value = nullptr;
			  return security_getprocattr(nullptr, name, &value);
		  },
		  -EINVAL, -EINVAL },
		{ "setprocattr", [](Tree &) { return security_setprocattr("exec", nullptr, 0); }, -EINVAL, -EINVAL },
		{ "dentry_init_security",
		  [](Tree &t) {
			  void *ctx = nullptr;
			  u32 len = 0;
			  return security_dentry_init_security(&t.child, 0644, nullptr, &ctx, &len);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "inode_getsecurity",
		  [](Tree &t) {
			  void *buf = nullptr;
			  return security_inode_getsecurity(&t.child_inode, "selinux", &buf, true);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "inode_setsecurity",
		  [](Tree &t) { return security_inode_setsecurity(&t.child_inode, "x", "v", 1, 0); }, -EOPNOTSUPP,
		  -EOPNOTSUPP },
		{ "old_inode_init_security",
		  [](Tree &t) {
			  const char *name = nullptr;
			  void *value = nullptr;
			  size_t len = 0;
			  return security_old_inode_init_security(&t.child_inode, &t.dir_inode, nullptr, &name,
								  &value, &len);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "secid_to_secctx",
		  [](Tree &) {
			  char *data = nullptr;
			  u32 len = 0;
			  return security_secid_to_secctx(1, &data, &len);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "inode_getsecctx",
		  [](Tree &t) {
			  void *ctx = nullptr;
			  u32 len = 0;
			  return security_inode_getsecctx(&t.child_inode, &ctx, &len);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "inode_copy_up_xattr", [](Tree &) { return security_inode_copy_up_xattr("user.x"); }, -EOPNOTSUPP,
		  -EOPNOTSUPP },
		{ "task_prctl PR_CAPBSET_READ",
		  [](Tree &) { return security_task_prctl(23, 21, 0, 0, 0); }, -ENOSYS, -ENOSYS },
		{ "task_prctl PR_SET_SECUREBITS",
		  [](Tree &) { return security_task_prctl(28, 0x2f, 0, 0, 0); }, -ENOSYS, -ENOSYS },
		{ "task_prctl unknown option", [](Tree &) { return security_task_prctl(-1, ~0ul, 0, 0, 0); }, -ENOSYS,
		  -ENOSYS },
		{ "sb_set_mnt_opts with one option",
		  [](Tree &) {
			  security_mnt_opts o = { opts, opt_flags, 1 };
			  unsigned long set = 0;
			  return security_sb_set_mnt_opts(nullptr, &o, 0, &set);
		  },
		  -EOPNOTSUPP, -EOPNOTSUPP },
		{ "sb_set_mnt_opts with none",
		  [](Tree &) {
			  security_mnt_opts o = {};
			  unsigned long set = 0;
			  return security_sb_set_mnt_opts(nullptr, &o, 0, &set);
		  },
		  0, 0 },
		{ "inode_init_security with initxattrs",
		  [](Tree &t) {
			  return security_inode_init_security(&t.child_inode, &t.dir_inode, nullptr, record_initxattrs,
							      nullptr);
		  },
		  0, 0 },
		// Without a callback the point's default shows, unless the inode is exempt.
		{ "inode_init_security without initxattrs",
		  [](Tree &t) {
			  return security_inode_init_security(&t.child_inode, &t.dir_inode, nullptr, nullptr, nullptr);
		  },
		  -EOPNOTSUPP, 0 },
		{ "inode_rename exchange",
		  [](Tree &t) {
			  return security_inode_rename(&t.dir_inode, &t.child, &t.dir_inode, &t.target, RENAME_EXCHANGE);
		  },
		  0, 0 },
		{ "path_rename exchange",
		  [](Tree &t) {
			  return security_path_rename(&t.dir_path, &t.child, &t.dir_path, &t.target, RENAME_EXCHANGE);
		  },
		  0, 0 },
		{ "inode_setxattr", [](Tree &t) { return security_inode_setxattr(&t.child, "user.a", "b", 1, 0); }, 0,
		  0 },
		{ "inode_removexattr", [](Tree &t) { return security_inode_removexattr(&t.child, "user.a"); }, 0, 0 },
		{ "capable", [](Tree &) { return security_capable(&init_cred, &init_user_ns, 21, 0); }, 0, 0 },
		{ "capable without the capability",
		  [](Tree &) {
			  struct cred without = init_cred;

			  cap_lower(without.cap_effective, 21);
			  return security_capable(&without, &init_user_ns, 21, 0);
		  },
		  -EPERM, -EPERM },
		{ "mmap_addr", [](Tree &) { return security_mmap_addr(0); }, 0, 0 },
		{ "kernel_module_request",
		  [](Tree &) {
			  char name[] = "fs-tmpfs";
			  return security_kernel_module_request(name);
		  },
		  0, 0 },
		{ "kernel_module_request of the RSA padding template",
		  [](Tree &) {
			  char name[] = "crypto-pkcs1pad(rsa,sha256)";
			  return security_kernel_module_request(name);
		  },
		  -EINVAL, -EINVAL },
		{ "kernel_module_request of a shorter name",
		  [](Tree &) {
			  char name[] = "crypto-pkcs1pad(rsa";
			  return security_kernel_module_request(name);
		  },
		  0, 0 },
	};
	for (const auto &c : cases) {
		for (bool is_private : { false, true }) {
			Tree t(is_private);
			notes = {};
			recorded_initxattrs_calls = 0;
			EXPECT_EQ(c.run(t), is_private ? c.with_private : c.ordinary)
				<< c.call << (is_private ? " on private inodes" : " on ordinary inodes");
			EXPECT_EQ(recorded_initxattrs_calls, 0) << c.call;
		}
	}
}

TEST(SecurityCalls, StoresBeforeAnyModuleIsAsked)
{
	inode i{};
	int blob;
	i.i_security = &blob;
	EXPECT_EQ(security_inode_alloc(&i), 0);
	EXPECT_EQ(i.i_security, nullptr);

	struct SecidCase {
		const char *call;
		std::function<void(u32 *)> run;
		u32 after;
	};
	const SecidCase cases[] = {
		{ "cred_getsecid", [](u32 *s) { security_cred_getsecid(nullptr, s); }, 0 },
		{ "task_getsecid", [](u32 *s) { security_task_getsecid(nullptr, s); }, 0 },
		{ "secctx_to_secid", [](u32 *s) { EXPECT_EQ(security_secctx_to_secid("x", 1, s), 0); }, 0 },
		// The caller's value stands: no module sets one.
		{ "inode_getsecid", [&i](u32 *s) { security_inode_getsecid(&i, s); }, 7 },
	};
	for (const auto &c : cases) {
		u32 secid = 7;
		c.run(&secid);
		EXPECT_EQ(secid, c.after) << c.call;
	}
}

// The permission events: which event a read or an open makes, who is told
// in which order, and whose refusal ends it.
TEST(SecurityCalls, PermissionEvents)
{
	struct EventCase {
		const char *what;
		bool open_call; // security_file_open rather than security_file_permission
		int mask;
		bool silent;
		int parent_answer, inode_answer;
		std::vector<std::string> told;
		u32 event;
		int result;
	};
	const EventCase cases[] = {
		{ "a write makes no event", false, PERM_WRITE, false, 0, 0, {}, 0, 0 },
		{ "an append makes no event", false, PERM_WRITE | PERM_APPEND, false, 0, 0, {}, 0, 0 },
		{ "a read: access permission", false, PERM_READ, false, 0, 0, { "parent", "fsnotify" }, FSN_ACCESS_PERM, 0 },
		{ "a read at open: open permission", false, PERM_READ | PERM_OPEN, false, 0, 0, { "parent", "fsnotify" },
		  FSN_OPEN_PERM, 0 },
		{ "a silent file makes none", false, PERM_READ, true, 0, 0, {}, 0, 0 },
		{ "the parent's refusal ends it", false, PERM_READ, false, -EPERM, 0, { "parent" }, FSN_ACCESS_PERM,
		  -EPERM },
		{ "the inode's refusal is the answer", false, PERM_READ, false, 0, -EACCES, { "parent", "fsnotify" },
		  FSN_ACCESS_PERM, -EACCES },
		{ "an open makes open permission whatever the mask", true, 0, false, 0, 0, { "parent", "fsnotify" },
		  FSN_OPEN_PERM, 0 },
		{ "a silent open makes none", true, 0, true, 0, 0, {}, 0, 0 },
		{ "an open refused by the inode's watchers", true, 0, false, 0, -EPERM, { "parent", "fsnotify" },
		  FSN_OPEN_PERM, -EPERM },
	};
	for (const auto &c : cases) {
		Tree t(false);
		if (c.silent)
			t.filp.f_mode |= FILE_MODE_SILENT;
		notes = {};
		notes.parent_answer = c.parent_answer;
		notes.inode_answer = c.inode_answer;
		int ret = c.open_call ? security_file_open(&t.filp) : security_file_permission(&t.filp, c.mask);
		EXPECT_EQ(ret, c.result) << c.what;
		ASSERT_EQ(notes.calls.size(), c.told.size()) << c.what;
		for (size_t k = 0; k < c.told.size(); k++) {
			const NotifyCall &n = notes.calls[k];
			EXPECT_EQ(n.entry, c.told[k]) << c.what;
			EXPECT_EQ(n.mask, c.event) << c.what;
			EXPECT_EQ(n.data, &t.filp.f_path) << c.what;
			if (n.entry == "parent") {
				EXPECT_EQ(n.object, &t.child) << c.what;
			} else {
				EXPECT_EQ(n.object, &t.child_inode) << c.what;
				EXPECT_EQ(n.data_is, FSNOTIFY_EVENT_PATH) << c.what;
			}
		}
	}
}

// With no module the administrator flag stays set, and the overcommit rule
// has the last word.
TEST(SecurityCalls, OvercommitQuestionKeepsTheAdministratorFlag)
{
	for (int answer : { 0, -ENOMEM }) {
		overcommit = {};
		overcommit.answer = answer;
		EXPECT_EQ(security_vm_enough_memory_mm(nullptr, 42), answer);
		EXPECT_EQ(overcommit.calls, 1);
		EXPECT_EQ(overcommit.cap_sys_admin, 1);
		EXPECT_EQ(overcommit.pages, 42);
	}
}

} // namespace
