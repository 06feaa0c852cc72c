// Queued spinlocks with threads as processors: exact totals under
// contention through the native and the paravirtual slow paths, the lock
// word as the pending waiter and the first queued waiter see it, the
// paravirtual unlock of a corrupt word, the lock-hash size, and the
// queued reader-writer lock's interrupt-context reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/host_smp.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <asm/paravirt.h>
#include <asm/qrwlock.h>
#include <asm/qspinlock.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

#include "../../../../kernel/locking/qspinlock_paravirt.h"

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

constexpr int kThreads = 8;

u32 word(const struct qspinlock *l)
{
	return __atomic_load_n(&l->val.counter, __ATOMIC_ACQUIRE);
}

// Spins (yielding) until pred holds; false after a generous time.
bool eventually(const std::function<bool()> &pred)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!pred()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::yield();
	}
	return true;
}

// Runs fn(i) on n threads, thread i being processor first_cpu + i.
void on_cpus(int n, int first_cpu, const std::function<void(int)> &fn)
{
	std::vector<std::thread> threads;
	for (int i = 0; i < n; i++)
		threads.emplace_back([&, i] {
			tarel_host_become_cpu(first_cpu + i, nullptr);
			fn(i);
		});
	for (auto &t : threads)
		t.join();
}

// A stand-in hypervisor.  A halted processor runs again only when kicked
// (a kick that came first is kept for its next halt); one that waits for
// seconds was forgotten by its kicker and is counted as lost.
std::atomic<unsigned long> halts, kicks, lost_wakeups;
std::atomic<bool> kicked[kThreads + 2];

void fake_wait(u8 *ptr, u8 val)
{
	int cpu = raw_smp_processor_id();

	if (__atomic_load_n(ptr, __ATOMIC_ACQUIRE) != val)
		return;
	halts++;
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!kicked[cpu].exchange(false)) {
		if (std::chrono::steady_clock::now() > end) {
			lost_wakeups++;
			return;
		}
		std::this_thread::yield();
	}
}

void fake_kick(int cpu)
{
	kicks++;
	kicked[cpu] = true;
}

// The lock table and key as a guest with the paravirtual slow path has
// them, with a hash table of the size that guest would get.
class Paravirt {
	struct pv_lock_ops saved_ = pv_lock_ops;
	std::vector<struct pv_hash_entry> table_;

public:
	explicit Paravirt(unsigned int possible_cpus)
		: table_(pv_lock_hash_entries(possible_cpus))
	{
		pv_lock_ops.queued_spin_lock_slowpath = __pv_queued_spin_lock_slowpath;
		pv_lock_ops.queued_spin_unlock.func =
			(void *)__raw_callee_save___pv_queued_spin_unlock;
		pv_lock_ops.wait = fake_wait;
		pv_lock_ops.kick = fake_kick;
		pv_lock_hash = table_.data();
		pv_lock_hash_bits = __builtin_ctzl(table_.size());
		halts = kicks = lost_wakeups = 0;
		for (auto &k : kicked)
			k = false;
	}
	~Paravirt()
	{
		for (auto &e : table_)
			EXPECT_EQ(e.lock, nullptr) << "a hash entry outlived its kick";
		EXPECT_EQ(lost_wakeups, 0u) << halts << " halts, " << kicks << " kicks";
		pv_lock_ops = saved_;
		pv_lock_hash = nullptr;
		pv_lock_hash_bits = 0;
	}
};

// The queued slow path instead of the test-and-set lock of guests.
class QueuedPath {
public:
	QueuedPath() { static_branch_disable(&virt_spin_lock_key); }
	~QueuedPath() { static_branch_enable(&virt_spin_lock_key); }
};

// Every thread adds rounds under the lock with the plain read-modify-
// write of an unprotected counter: a lost update shows in the total.
void hammer(raw_spinlock_t *lock, long *counter, long rounds)
{
	on_cpus(kThreads, 1, [&](int) {
		for (long i = 0; i < rounds; i++) {
			_raw_spin_lock(lock);
			long v = *(volatile long *)counter;
			*(volatile long *)counter = v + 1;
			_raw_spin_unlock(lock);
		}
		EXPECT_EQ(preempt_count(), 0);
	});
}

TEST(QueuedSpinlock, ExactTotalsThroughEachSlowPath)
{
	struct Case {
		const char *what;
		bool queued; // key off: queued slow path; on: test-and-set
		bool paravirt;
		long rounds;
	} cases[] = {
		// Strict first-come hand-over costs a host scheduling delay
		// whenever the next waiter's thread is not running, so the
		// native queue gets fewer rounds than the others.
		{ "native queued slow path", true, false, 20000 },
		{ "paravirtual slow path, waiters halt and are kicked", true, true, 1000000 },
		{ "test-and-set lock of a guest", false, false, 1000000 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DEFINE_RAW_SPINLOCK(lock);
		long counter = 0;
		{
			std::unique_ptr<QueuedPath> q(c.queued ? new QueuedPath : nullptr);
			std::unique_ptr<Paravirt> pv(c.paravirt ? new Paravirt(kThreads + 1) : nullptr);
			hammer(&lock, &counter, c.rounds);
			EXPECT_EQ(word(&lock.raw_lock), 0u);
		}
		EXPECT_EQ(counter, kThreads * c.rounds);
	}
}

// The holder is the main thread; the second processor waits as the
// pending waiter, the third as the head of the queue.
TEST(QueuedSpinlock, PendingWaiterThenQueueHeadInTheWord)
{
	QueuedPath q;
	struct qspinlock lock = __ARCH_SPIN_LOCK_UNLOCKED;
	std::atomic<int> second_holds{ 0 }, third_holds{ 0 };
	std::atomic<bool> second_release{ false };

	queued_spin_lock(&lock);
	ASSERT_EQ(word(&lock), 0x1u);

	std::thread second([&] {
		tarel_host_become_cpu(1, nullptr);
		queued_spin_lock(&lock);
		second_holds = 1;
		while (!second_release)
			std::this_thread::yield();
		queued_spin_unlock(&lock);
	});
	ASSERT_TRUE(eventually([&] { return word(&lock) == 0x101; }))
		<< "the second processor sets pending: 0x" << std::hex << word(&lock);

	const u32 tail = (2u + 1) << 18; // processor 2, node 0
	std::thread third([&] {
		tarel_host_become_cpu(2, nullptr);
		queued_spin_lock(&lock);
		third_holds = 1;
		queued_spin_unlock(&lock);
	});
	ASSERT_TRUE(eventually([&] { return word(&lock) == (tail | 0x101); }))
		<< "the third queues: 0x" << std::hex << word(&lock);

	// The release hands over to the pending waiter with one store of
	// 0x0001 in the low half: the queue's tail stays as it was.
	queued_spin_unlock(&lock);
	ASSERT_TRUE(eventually([&] { return second_holds == 1; }));
	EXPECT_EQ(word(&lock), tail | 0x1);
	EXPECT_EQ(third_holds, 0);

	// The queue head, last in the queue, empties the tail as it takes it.
	second_release = true;
	second.join();
	third.join();
	EXPECT_EQ(third_holds, 1);
	EXPECT_EQ(word(&lock), 0u);
}

TEST(QueuedSpinlock, ParavirtualUnlockOfACorruptWordWarnsAndLeavesIt)
{
	Paravirt pv(4);
	struct qspinlock lock = __ARCH_SPIN_LOCK_UNLOCKED;
	unsigned int warns = tarel_host_warn_count;
	char want[128];

	atomic_set(&lock.val, 2);
	snprintf(want, sizeof(want), "pvqspinlock: lock 0x%lx has corrupted value 0x2!\n",
		 (unsigned long)&lock);
	for (int i = 1; i <= 2; i++) {
		queued_spin_unlock(&lock);
		EXPECT_EQ(word(&lock), 2u);
		ASSERT_EQ(tarel_host_warn_count, warns + i) << "warned on every such unlock";
		EXPECT_STREQ(tarel_host_warn_text[(warns + i - 1) % 16], want);
	}
	EXPECT_EQ(kicks, 0u);
}

TEST(QueuedSpinlock, LockHashHoldsFourEntriesPerProcessorRoundedUp)
{
	struct {
		unsigned int possible;
		unsigned long entries;
	} cases[] = {
		{ 1, 256 }, { 8, 256 }, { 64, 256 }, { 65, 512 }, { 96, 512 }, { 128, 512 }, { 129, 1024 },
	};
	for (auto c : cases)
		EXPECT_EQ(pv_lock_hash_entries(c.possible), c.entries) << c.possible << " processors";
}

// A writer waits for a reader; a reader in interrupt context still gets
// in, one in task context queues behind the writer.
TEST(QueuedRwlock, InterruptReaderEntersWhileAWriterWaits)
{
	QueuedPath q;
	struct qrwlock lock = __ARCH_RW_LOCK_UNLOCKED;
	std::atomic<bool> writer_in{ false }, task_reader_in{ false };
	auto cnts = [&] { return (u32)atomic_read(&lock.cnts); };

	queued_read_lock(&lock);
	std::thread writer([&] {
		tarel_host_become_cpu(1, nullptr);
		queued_write_lock(&lock);
		writer_in = true;
		queued_write_unlock(&lock);
	});
	ASSERT_TRUE(eventually([&] { return cnts() == (_QR_BIAS | _QW_WAITING); }));

	std::thread task_reader([&] {
		tarel_host_become_cpu(2, nullptr);
		queued_read_lock(&lock);
		task_reader_in = true;
		queued_read_unlock(&lock);
	});

	preempt_count_add(HARDIRQ_OFFSET);
	queued_read_lock(&lock);
	preempt_count_sub(HARDIRQ_OFFSET);
	EXPECT_EQ(cnts() & _QW_WMASK, _QW_WAITING) << "the writer still only waits";
	EXPECT_FALSE(writer_in);

	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(task_reader_in) << "a task-context reader queues behind the writer";

	queued_read_unlock(&lock);
	queued_read_unlock(&lock);
	writer.join();
	task_reader.join();
	EXPECT_TRUE(writer_in);
	EXPECT_TRUE(task_reader_in);
	EXPECT_EQ(cnts(), 0u);
}

} // namespace
