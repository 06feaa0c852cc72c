/* In-kernel tests of credentials, the ID rules and resource limits.
 *
 * Each case that changes credentials runs its body in a kernel thread of
 * its own, made from the initial credentials, so that the runner keeps
 * its own. */
#include <tarel/capability.h>
#include <tarel/completion.h>
#include <tarel/jiffies.h>
#include <tarel/cred.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/fdtable.h>
#include <tarel/kthread.h>
#include <tarel/prctl.h>
#include <tarel/ktest.h>
#include <tarel/resource.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/sched/user.h>
#include <tarel/slab.h>
#include <tarel/sys.h>
#include <tarel/syscalls.h>
#include <tarel/user_namespace.h>

struct in_thread {
	void (*body)(struct ktest_case *tc);
	struct ktest_case *tc;
	struct completion done;
};

static int in_thread_fn(void *data)
{
	struct in_thread *it = (struct in_thread *)data;

	it->body(it->tc);
	complete(&it->done);
	ktest_sleep_until_stopped();
	return 0;
}

/* Runs body in a new kernel thread and waits until the thread is gone
 * (released: its counts are given back). */
static void run_in_thread(struct ktest_case *tc, void (*body)(struct ktest_case *tc))
{
	struct in_thread it = { body, tc, {} };
	struct task_struct *t;
	unsigned long end;

	init_completion(&it.done);
	t = kthread_create(in_thread_fn, &it, "ktest-creds");
	KTEST_ASSERT(tc, !IS_ERR(t));
	get_task_struct(t);
	wake_up_process(t);
	wait_for_completion(&it.done);
	(void)kthread_stop(t);
	end = jiffies + 5 * HZ;
	while (pid_alive(t) && time_before(jiffies, end))
		schedule_timeout_uninterruptible(1);
	KTEST_EXPECT(tc, !pid_alive(t));
	put_task_struct(t);
}

static int usage_of(const struct cred *cred)
{
	return atomic_read(&cred->usage);
}

/* Commits a copy of the caller's credentials changed by change. */
static void commit_changed(void (*change)(struct cred *new_cred))
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return;
	change(new_cred);
	commit_creds(new_cred);
}

static void give_group(struct cred *new_cred)
{
	struct group_info *gi = groups_alloc(1);

	if (!gi)
		return;
	gi->gid[0] = KGIDT_INIT(5);
	set_groups(new_cred, gi);
	put_group_info(gi);
}

/* A change of identity gives up the parent-death signal; a new group is
 * no change of identity. */
static void commit_fsuid_vs_group_body(struct ktest_case *tc)
{
	current->pdeath_signal = 10;
	commit_changed(give_group);
	KTEST_EXPECT_EQ(tc, current->pdeath_signal, 10);
	KTEST_EXPECT(tc, groups_search(current_cred()->group_info, KGIDT_INIT(5)));

	commit_changed([](struct cred *c) { c->fsuid = KUIDT_INIT(1000); });
	KTEST_EXPECT_EQ(tc, current->pdeath_signal, 0);
	KTEST_EXPECT(tc, uid_eq(current_fsuid(), KUIDT_INIT(1000)));
	KTEST_EXPECT(tc, uid_eq(current_euid(), GLOBAL_ROOT_UID));
}

static void commit_fsuid_clears_pdeath_signal(struct ktest_case *tc)
{
	run_in_thread(tc, commit_fsuid_vs_group_body);
}

static void override_body(struct ktest_case *tc)
{
	const struct cred *real = current_real_cred();
	int real_usage = usage_of(real);
	struct cred *over = prepare_creds();
	const struct cred *old;

	KTEST_ASSERT(tc, over);
	KTEST_EXPECT_EQ(tc, usage_of(over), 1);
	old = override_creds(over);
	KTEST_EXPECT(tc, old == real);
	KTEST_EXPECT(tc, current_cred() == over);
	KTEST_EXPECT(tc, current_real_cred() == real);
	revert_creds(old);
	KTEST_EXPECT(tc, current_cred() == real);
	KTEST_EXPECT(tc, current_real_cred() == real);
	KTEST_EXPECT_EQ(tc, usage_of(real), real_usage);
	KTEST_EXPECT_EQ(tc, usage_of(over), 1);
	put_cred(over);
}

static void override_and_revert_keep_counts(struct ktest_case *tc)
{
	run_in_thread(tc, override_body);
}

static void kernel_cred_is_full_root(struct ktest_case *tc)
{
	struct cred *c = prepare_kernel_cred(nullptr);

	KTEST_ASSERT(tc, c);
	KTEST_EXPECT(tc, uid_eq(c->euid, GLOBAL_ROOT_UID) && gid_eq(c->egid, GLOBAL_ROOT_GID));
	KTEST_EXPECT(tc, cap_issubset(CAP_FULL_SET, c->cap_effective));
	KTEST_EXPECT(tc, cap_issubset(CAP_FULL_SET, c->cap_permitted));
	KTEST_EXPECT(tc, cap_issubset(CAP_FULL_SET, c->cap_bset));
	KTEST_EXPECT(tc, !c->session_keyring && !c->process_keyring && !c->thread_keyring &&
				 !c->request_key_auth);
	KTEST_EXPECT_EQ(tc, c->jit_keyring, KEY_REQKEY_DEFL_THREAD_KEYRING);
	KTEST_EXPECT_EQ(tc, usage_of(c), 1);
	put_cred(c);
}

/* copy_creds on a bare task whose pointers are the caller's, as a copied
 * task structure has them. */
static void copy_creds_body(struct ktest_case *tc)
{
	struct task_struct *p = (struct task_struct *)kzalloc(sizeof(*p), GFP_KERNEL);
	const struct cred *mine = current_cred();
	struct user_struct *user = mine->user;
	int usage, processes;

	KTEST_ASSERT(tc, p);
	p->cred = p->real_cred = mine;

	usage = usage_of(mine);
	processes = atomic_read(&user->processes);
	KTEST_EXPECT_EQ(tc, copy_creds(p, CLONE_THREAD | CLONE_SIGHAND | CLONE_VM), 0);
	KTEST_EXPECT(tc, p->cred == mine && p->real_cred == mine);
	KTEST_EXPECT_EQ(tc, usage_of(mine), usage + 2);
	KTEST_EXPECT_EQ(tc, atomic_read(&user->processes), processes + 1);
	atomic_dec(&user->processes);
	exit_creds(p);
	KTEST_EXPECT_EQ(tc, usage_of(mine), usage);

	/* A new process gets a record of its own. */
	p->cred = p->real_cred = mine;
	KTEST_EXPECT_EQ(tc, copy_creds(p, 0), 0);
	KTEST_EXPECT(tc, p->cred != mine && p->real_cred == p->cred);
	KTEST_EXPECT_EQ(tc, usage_of(p->cred), 2);
	KTEST_EXPECT_EQ(tc, usage_of(mine), usage);
	atomic_dec(&user->processes);
	exit_creds(p);
	kfree(p);
}

static void copy_creds_shares_with_threads(struct ktest_case *tc)
{
	run_in_thread(tc, copy_creds_body);
}

static struct user_struct *user1000;

static void setresuid_body(struct ktest_case *tc)
{
	const struct cred *c;

	KTEST_EXPECT(tc, capable(CAP_SYS_ADMIN));
	KTEST_ASSERT(tc, __sys_setresuid(1000, 1000, 1000) == 0);
	c = current_cred();
	KTEST_EXPECT(tc, cap_isclear(c->cap_permitted));
	KTEST_EXPECT(tc, cap_isclear(c->cap_effective));
	KTEST_EXPECT(tc, !capable(CAP_SYS_ADMIN));
	KTEST_EXPECT(tc, uid_eq(c->user->uid, KUIDT_INIT(1000)));
	KTEST_EXPECT(tc, c->user != &root_user);
	user1000 = find_user(KUIDT_INIT(1000));
	KTEST_ASSERT(tc, user1000 == c->user);
	KTEST_EXPECT_EQ(tc, atomic_read(&user1000->processes), 1);
	KTEST_EXPECT_EQ(tc, __sys_setuid(0), -EPERM);
	KTEST_EXPECT(tc, uid_eq(current_euid(), KUIDT_INIT(1000)));
}

/* Root giving up root loses its capabilities, and its process count moves
 * to the new user's record (and leaves it with the thread). */
static void setresuid_drops_root(struct ktest_case *tc)
{
	user1000 = nullptr;
	run_in_thread(tc, setresuid_body);
	KTEST_ASSERT(tc, user1000);
	KTEST_EXPECT_EQ(tc, atomic_read(&user1000->processes), 0);
	free_uid(user1000);
}

/* The ID rules of an unprivileged caller: real 1000, effective 1001,
 * saved 1002. */
static void setid_rules_body(struct ktest_case *tc)
{
	struct {
		const char *what;
		long (*call)(void);
		long result;
		uid_t uid, euid, suid, fsuid;
		bool commits;
	} const cases[] = {
		{ "setuid to the saved ID", [] { return __sys_setuid(1002); }, 0, 1000, 1002, 1002, 1002, true },
		{ "setuid to another ID", [] { return __sys_setuid(1003); }, -EPERM, 1000, 1001, 1002, 1001, false },
		{ "setreuid -1, the real ID", [] { return __sys_setreuid(-1, 1000); }, 0, 1000, 1000, 1002, 1000, true },
		{ "setreuid -1, not the real ID", [] { return __sys_setreuid(-1, 1001); }, 0, 1000, 1001, 1001, 1001, true },
		{ "setresuid all -1", [] { return __sys_setresuid(-1, -1, -1); }, 0, 1000, 1001, 1002, 1001, true },
		{ "setresuid to an ID not held", [] { return __sys_setresuid(-1, 1003, -1); }, -EPERM, 1000, 1001, 1002, 1001, false },
		{ "setfsuid -1", [] { return __sys_setfsuid(-1); }, 1001, 1000, 1001, 1002, 1001, false },
		{ "setfsuid to the current fsuid", [] { return __sys_setfsuid(1001); }, 1001, 1000, 1001, 1002, 1001, false },
		{ "setfsuid to the real ID", [] { return __sys_setfsuid(1000); }, 1001, 1000, 1001, 1002, 1000, true },
		{ "setfsuid to an ID not held", [] { return __sys_setfsuid(1003); }, 1001, 1000, 1001, 1002, 1001, false },
	};
	const struct cred *start;

	KTEST_ASSERT(tc, __sys_setresuid(1000, 1001, 1002) == 0);
	start = get_cred(current_cred());
	for (const auto &c : cases) {
		const struct cred *before = current_cred(), *now;
		long r;

		/* Every case starts from the same IDs. */
		if (before != start) {
			struct cred *back = prepare_creds();

			KTEST_ASSERT(tc, back);
			back->uid = start->uid;
			back->euid = start->euid;
			back->suid = start->suid;
			back->fsuid = start->fsuid;
			commit_creds(back);
			before = current_cred();
		}
		r = c.call();
		now = current_cred();
		if (r != c.result || __kuid_val(now->uid) != c.uid || __kuid_val(now->euid) != c.euid ||
		    __kuid_val(now->suid) != c.suid || __kuid_val(now->fsuid) != c.fsuid ||
		    (now != before) != c.commits) {
			ktest_note(tc, "%s: %ld, %u %u %u %u%s", c.what, r, __kuid_val(now->uid),
				   __kuid_val(now->euid), __kuid_val(now->suid), __kuid_val(now->fsuid),
				   now != before ? ", committed" : "");
			KTEST_EXPECT(tc, false);
		}
	}
	put_cred(start);
}

static void setid_rules_of_unprivileged_callers(struct ktest_case *tc)
{
	run_in_thread(tc, setid_rules_body);
}

/* set_user marks the task when the new user is at its process limit,
 * never for root. */
static void set_user_body(struct ktest_case *tc)
{
	struct rlimit one = { 1, 1 };
	struct cred *c;

	KTEST_ASSERT(tc, do_prlimit(current, RLIMIT_NPROC, &one, nullptr) == 0);
	/* Root is at or above one process, and never marked. */
	c = prepare_creds();
	KTEST_ASSERT(tc, c);
	current->flags |= PF_NPROC_EXCEEDED;
	KTEST_EXPECT_EQ(tc, set_user(c), 0);
	KTEST_EXPECT(tc, !(current->flags & PF_NPROC_EXCEEDED));
	abort_creds(c);

	/* User 1001 has no process: not marked. */
	c = prepare_creds();
	KTEST_ASSERT(tc, c);
	c->uid = KUIDT_INIT(1001);
	KTEST_EXPECT_EQ(tc, set_user(c), 0);
	KTEST_EXPECT(tc, !(current->flags & PF_NPROC_EXCEEDED));
	abort_creds(c);

	/* Once this thread belongs to 1001, 1001 is at the limit. */
	KTEST_ASSERT(tc, __sys_setresuid(1001, 1001, 1001) == 0);
	c = prepare_creds();
	KTEST_ASSERT(tc, c);
	KTEST_EXPECT_EQ(tc, set_user(c), 0);
	KTEST_EXPECT(tc, current->flags & PF_NPROC_EXCEEDED);
	abort_creds(c);
	KTEST_EXPECT_EQ(tc, current->flags & PF_NPROC_EXCEEDED, 0x00001000U);
}

static void set_user_marks_at_the_process_limit(struct ktest_case *tc)
{
	run_in_thread(tc, set_user_body);
}

static void prlimit_body(struct ktest_case *tc)
{
	struct rlimit start, r;
	const struct cred *old;
	struct cred *weak;

	KTEST_ASSERT(tc, do_prlimit(current, RLIMIT_NOFILE, nullptr, &start) == 0);

	r = { 10, 5 };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_NOFILE, &r, nullptr), -EINVAL);
	r = { 1, 1 };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIM_NLIMITS, &r, nullptr), -EINVAL);
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIM_NLIMITS, nullptr, &r), -EINVAL);
	r = { 1, (unsigned long)sysctl_nr_open + 1 };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_NOFILE, &r, nullptr), -EPERM);

	/* {0, x} of CPU time stores a soft limit of one second. */
	r = { 0, RLIM_INFINITY };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_CPU, &r, nullptr), 0);
	KTEST_EXPECT_EQ(tc, current->signal->rlim[RLIMIT_CPU].rlim_cur, 1UL);

	/* Without capability 24 a hard limit may go down, not up. */
	weak = prepare_creds();
	KTEST_ASSERT(tc, weak);
	cap_lower(weak->cap_effective, CAP_SYS_RESOURCE);
	old = override_creds(weak);
	r = { start.rlim_cur, start.rlim_max + 1 };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_NOFILE, &r, nullptr), -EPERM);
	r = { start.rlim_cur, start.rlim_max - 1 };
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_NOFILE, &r, nullptr), 0);
	KTEST_EXPECT_EQ(tc, task_rlimit_max(current, RLIMIT_NOFILE), start.rlim_max - 1);
	revert_creds(old);
	put_cred(weak);

	/* With it, the limit goes back up. */
	KTEST_EXPECT_EQ(tc, do_prlimit(current, RLIMIT_NOFILE, &start, &r), 0);
	KTEST_EXPECT_EQ(tc, r.rlim_max, start.rlim_max - 1);
}

static void prlimit_rules(struct ktest_case *tc)
{
	run_in_thread(tc, prlimit_body);
}

/* The scalar options of prctl, in order, from a thread that never set
 * any: each step's result, and the state the later steps build on. */
static void prctl_body(struct ktest_case *tc)
{
	const long slack_default = (long)current->default_timer_slack_ns;
	const struct {
		const char *what;
		int option;
		unsigned long arg2, arg3;
		long result;
	} steps[] = {
		{ "parent-death signal 64", PR_SET_PDEATHSIG, 64, 0, 0 },
		{ "parent-death signal 65", PR_SET_PDEATHSIG, 65, 0, -EINVAL },
		{ "dumpable by root only", PR_SET_DUMPABLE, 2, 0, -EINVAL },
		{ "no new privileges with 0", PR_SET_NO_NEW_PRIVS, 0, 0, -EINVAL },
		{ "no new privileges not yet", PR_GET_NO_NEW_PRIVS, 0, 0, 0 },
		{ "no new privileges", PR_SET_NO_NEW_PRIVS, 1, 0, 0 },
		{ "no new privileges read", PR_GET_NO_NEW_PRIVS, 0, 0, 1 },
		{ "machine-check policy default", PR_MCE_KILL_GET, 0, 0, PR_MCE_KILL_DEFAULT },
		{ "machine-check policy bad value", PR_MCE_KILL, PR_MCE_KILL_SET, 5, -EINVAL },
		{ "machine-check policy set, late", PR_MCE_KILL_GET, 0, 0, PR_MCE_KILL_LATE },
		{ "timer slack 1000", PR_SET_TIMERSLACK, 1000, 0, 0 },
		{ "timer slack read", PR_GET_TIMERSLACK, 0, 0, 1000 },
		{ "timer slack default", PR_SET_TIMERSLACK, 0, 0, 0 },
		{ "timer slack back at the default", PR_GET_TIMERSLACK, 0, 0, slack_default },
		{ "option 17", 17, 0, 0, -EINVAL },
		{ "option 0", 0, 0, 0, -EINVAL },
		{ "option -1", -1, 0, 0, -EINVAL },
		{ "timing statistical", PR_SET_TIMING, 0, 0, 0 },
		{ "timing precise", PR_SET_TIMING, 1, 0, -EINVAL },
		{ "no new privileges read with an argument", PR_GET_NO_NEW_PRIVS, 1, 0, -EINVAL },
	};

	for (const auto &st : steps) {
		long r = __do_sys_prctl(st.option, st.arg2, st.arg3, 0, 0);

		if (r != st.result) {
			ktest_note(tc, "%s: %ld, not %ld", st.what, r, st.result);
			KTEST_EXPECT(tc, false);
		}
	}
	KTEST_EXPECT_EQ(tc, current->pdeath_signal, 64);
	KTEST_EXPECT(tc, task_no_new_privs(current));
}

static void prctl_scalar_options(struct ktest_case *tc)
{
	run_in_thread(tc, prctl_body);
}

static struct ktest_case creds_cases[] = {
	KTEST_CASE(commit_fsuid_clears_pdeath_signal),
	KTEST_CASE(override_and_revert_keep_counts),
	KTEST_CASE(kernel_cred_is_full_root),
	KTEST_CASE(copy_creds_shares_with_threads),
	KTEST_CASE(setresuid_drops_root),
	KTEST_CASE(setid_rules_of_unprivileged_callers),
	KTEST_CASE(set_user_marks_at_the_process_limit),
	KTEST_CASE(prlimit_rules),
	KTEST_CASE(prctl_scalar_options),
};

KTEST_SUITE(creds, creds_cases);
