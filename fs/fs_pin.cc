/* Pins on mounts and super blocks (include/tarel/fs_pin.h).
 *
 * Exactly one killer claims a live pin (done 0 -> -1) and runs its kill
 * callback, which ends with pin_remove; every other killer of the same
 * pin sleeps on the pin's queue until pin_remove marks it done.  The list
 * walks therefore never skip a pin, and they end once the kill callbacks
 * have taken every pin off the list. */

#include <tarel/fs.h>
#include <tarel/fs_pin.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>

#include "mount.h"

static DEFINE_SPINLOCK(pin_lock);

extern "C" void pin_remove(struct fs_pin *pin)
{
	spin_lock(&pin_lock);
	hlist_del_init(&pin->m_list);
	hlist_del_init(&pin->s_list);
	spin_unlock(&pin_lock);
	spin_lock_irq(&pin->wait.lock);
	pin->done = 1;
	wake_up_locked(&pin->wait);
	spin_unlock_irq(&pin->wait.lock);
}

extern "C" void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p)
{
	spin_lock(&pin_lock);
	if (p)
		hlist_add_head(&pin->s_list, p);
	hlist_add_head(&pin->m_list, &real_mount(m)->mnt_pins);
	spin_unlock(&pin_lock);
}

extern "C" void pin_insert(struct fs_pin *pin, struct vfsmount *m)
{
	pin_insert_group(pin, m, &m->mnt_sb->s_pins);
}

extern "C" void pin_kill(struct fs_pin *p)
{
	wait_queue_entry_t wait;

	if (!p) {
		rcu_read_unlock();
		return;
	}
	init_wait(&wait);
	spin_lock_irq(&p->wait.lock);
	if (likely(!p->done)) {
		p->done = -1;
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		p->kill(p);
		return;
	}
	if (p->done > 0) {
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		return;
	}
	__add_wait_queue(&p->wait, &wait);
	while (1) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		schedule();
		rcu_read_lock();
		/* Woken by pin_remove, which took us off the queue. */
		if (likely(list_empty(&wait.entry)))
			break;
		/* Otherwise a stray wake-up: look again under the lock. */
		spin_lock_irq(&p->wait.lock);
		if (p->done > 0) {
			spin_unlock_irq(&p->wait.lock);
			break;
		}
	}
	rcu_read_unlock();
}

static struct fs_pin *first_pin(struct hlist_node *q, size_t offset)
{
	return q ? (struct fs_pin *)((char *)q - offset) : nullptr;
}

static void kill_all(struct hlist_head *head, size_t offset)
{
	while (1) {
		struct hlist_node *q;

		rcu_read_lock();
		q = READ_ONCE(head->first);
		if (!q) {
			rcu_read_unlock();
			break;
		}
		pin_kill(first_pin(q, offset));
	}
}

extern "C" void mnt_pin_kill(struct mount *m)
{
	kill_all(&m->mnt_pins, offsetof(struct fs_pin, m_list));
}

extern "C" void group_pin_kill(struct hlist_head *p)
{
	kill_all(p, offsetof(struct fs_pin, s_list));
}
