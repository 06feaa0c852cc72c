/* In-kernel suite of the page cache, on a small file system whose super
 * block carries its own backing device (ra_pages 32, io_pages 64, no
 * writeback) and whose readpage/readpages record what they are asked and
 * can fail on request: lookups and shadow entries, insertion races, the
 * page lock and its wait table, the read path and its readahead windows,
 * access advice, truncation and invalidation, error reporting and the
 * write checks. */

#include <tarel/backing-dev.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/fcntl.h>
#include <tarel/fs.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/mount.h>
#include <tarel/pagemap.h>
#include <tarel/pagevec.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/uio.h>
#include <tarel/writeback.h>

/* ----- the fixture ----- */

static struct backing_dev_info pct_bdi = {
	.ra_pages = 32,
	.io_pages = 64,
	.name = "pctest",
	.capabilities = BDI_CAP_NO_ACCT_AND_WRITEBACK,
};

#define PCT_MAX_WINDOWS 64

/* What the file system was asked, and how it answers. */
static struct {
	int readpage_calls;
	int readpages_calls;
	pgoff_t win_start[PCT_MAX_WINDOWS];
	unsigned win_nr[PCT_MAX_WINDOWS];
	/* readpage unlocks the page without making it up to date. */
	bool fail_reads;
	bool launder;
	int launder_calls;
} pct;

static void pct_reset(void)
{
	memset(&pct, 0, sizeof(pct));
	pct_bdi.ra_pages = 32;
	pct_bdi.io_pages = 64;
}

/* The file's byte at a position. */
static u8 pct_byte(loff_t pos)
{
	return (u8)((pos >> PAGE_SHIFT) * 31 + (pos & (PAGE_SIZE - 1)));
}

static void pct_fill(struct page *page)
{
	u8 *p = (u8 *)page_address(page);

	for (unsigned i = 0; i < PAGE_SIZE; i++)
		p[i] = pct_byte(page_offset(page) + i);
}

static int pct_readpage(struct file *file, struct page *page)
{
	pct.readpage_calls++;
	if (!pct.fail_reads) {
		pct_fill(page);
		SetPageUptodate(page);
	}
	unlock_page(page);
	return 0;
}

static int pct_readpages(struct file *file, struct address_space *mapping,
			 struct list_head *pages, unsigned nr_pages)
{
	struct page *first = list_entry(pages->prev, struct page, lru);

	if (pct.readpages_calls < PCT_MAX_WINDOWS) {
		pct.win_start[pct.readpages_calls] = first->index;
		pct.win_nr[pct.readpages_calls] = nr_pages;
	}
	pct.readpages_calls++;
	while (!list_empty(pages)) {
		struct page *page = list_entry(pages->prev, struct page, lru);

		list_del(&page->lru);
		if (!add_to_page_cache_lru(page, mapping, page->index, GFP_KERNEL)) {
			if (!pct.fail_reads) {
				pct_fill(page);
				SetPageUptodate(page);
			}
			unlock_page(page);
		}
		put_page(page);
	}
	return 0;
}

static int pct_launder_page(struct page *page)
{
	pct.launder_calls++;
	return 0;
}

static const struct address_space_operations pct_aops = {
	.readpage = pct_readpage,
	.set_page_dirty = __set_page_dirty_nobuffers,
	.readpages = pct_readpages,
	.write_begin = simple_write_begin,
	.write_end = simple_write_end,
};

static const struct address_space_operations pct_aops_launder = {
	.readpage = pct_readpage,
	.set_page_dirty = __set_page_dirty_nobuffers,
	.write_begin = simple_write_begin,
	.write_end = simple_write_end,
	.launder_page = pct_launder_page,
};

static const struct file_operations pct_fops = {
	.read_iter = generic_file_read_iter,
	.write_iter = generic_file_write_iter,
	.fsync = noop_fsync,
};

static int pct_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr none[] = { { "" } };
	int err = simple_fill_super(sb, 0x70637431, none);

	if (err)
		return err;
	sb->s_bdi = &pct_bdi;
	sb->s_maxbytes = MAX_LFS_FILESIZE;
	return 0;
}

static struct dentry *pct_mount(struct file_system_type *type, int flags, const char *dev,
				void *data)
{
	return mount_nodev(type, flags, data, pct_fill_super);
}

static struct file_system_type pct_type = {
	.name = "pctest",
	.mount = pct_mount,
	.kill_sb = kill_litter_super,
};

/* A file of the test file system, open for reading and writing. */
struct pct_file {
	struct vfsmount *mnt;
	struct inode *inode;
	struct address_space *mapping;
	struct file *file;
};

static bool pct_open(struct pct_file *f, loff_t size, umode_t mode = S_IFREG | 0644)
{
	pct_reset();
	memset(f, 0, sizeof(*f));
	f->mnt = kern_mount_data(&pct_type, NULL);
	if (IS_ERR(f->mnt))
		return false;
	f->inode = new_inode(f->mnt->mnt_sb);
	if (!f->inode)
		goto out_umount;
	f->inode->i_mode = mode;
	f->inode->i_flags |= INODE_NOSEC;
	f->inode->i_mapping->a_ops = &pct_aops;
	f->inode->i_size = size;
	f->mapping = f->inode->i_mapping;

	f->file = (struct file *)kzalloc(sizeof(*f->file), GFP_KERNEL);
	if (!f->file)
		goto out_iput;
	spin_lock_init(&f->file->f_lock);
	f->file->f_inode = f->inode;
	f->file->f_mapping = f->mapping;
	/* Times and privileges are judged on file_inode; the path only gives
	 * the mount for write access. */
	f->file->f_path.mnt = f->mnt;
	f->file->f_path.dentry = f->mnt->mnt_sb->s_root;
	f->file->f_op = &pct_fops;
	f->file->f_mode = FILE_MODE_READ | FILE_MODE_WRITE;
	f->file->f_flags = O_NOATIME | O_LARGEFILE;
	file_ra_state_init(&f->file->f_ra, f->mapping);
	return true;
out_iput:
	iput(f->inode);
out_umount:
	kern_unmount(f->mnt);
	return false;
}

static void pct_close(struct pct_file *f)
{
	kfree(f->file);
	iput(f->inode);
	kern_unmount(f->mnt);
}

static ssize_t pct_read(struct pct_file *f, loff_t pos, void *buf, size_t len, int flags = 0)
{
	struct kvec kv = { buf, len };
	struct iov_iter iter;
	struct kiocb kiocb = {};

	iov_iter_kvec(&iter, ITER_KVEC | READ, &kv, 1, len);
	kiocb.ki_filp = f->file;
	kiocb.ki_pos = pos;
	kiocb.ki_flags = flags;
	return generic_file_read_iter(&kiocb, &iter);
}

static ssize_t pct_write(struct pct_file *f, loff_t pos, const void *buf, size_t len,
			 int flags = 0)
{
	struct kvec kv = { (void *)buf, len };
	struct iov_iter iter;
	struct kiocb kiocb = {};

	iov_iter_kvec(&iter, ITER_KVEC | WRITE, &kv, 1, len);
	kiocb.ki_filp = f->file;
	kiocb.ki_pos = pos;
	kiocb.ki_flags = flags;
	return generic_file_write_iter(&kiocb, &iter);
}

/* Puts a cached, up-to-date page of the file's pattern at index. */
static struct page *pct_cache_page(struct pct_file *f, pgoff_t index)
{
	struct page *page = find_or_create_page(f->mapping, index, GFP_KERNEL);

	if (!page)
		return NULL;
	pct_fill(page);
	SetPageUptodate(page);
	unlock_page(page);
	return page;
}

#define SHADOW_ENTRY ((void *)(0x1000UL | RADIX_TREE_EXCEPTIONAL_ENTRY))

static int pct_insert_shadow(struct address_space *mapping, pgoff_t index)
{
	int err;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	err = radix_tree_insert(&mapping->i_pages, index, SHADOW_ENTRY);
	if (!err)
		mapping->nrexceptional++;
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	return err;
}

/* ----- lookups ----- */

static void shadow_entries_and_creation(struct ktest_case *tc)
{
	struct pct_file f;

	KTEST_ASSERT(tc, pct_open(&f, 16 * PAGE_SIZE));
	KTEST_ASSERT_EQ(tc, pct_insert_shadow(f.mapping, 3), 0);

	/* The entry itself, but no page. */
	KTEST_EXPECT_EQ(tc, (void *)find_get_entry(f.mapping, 3), SHADOW_ENTRY);
	KTEST_EXPECT_EQ(tc, (void *)pagecache_get_page(f.mapping, 3, FGP_LOCK, 0), (void *)NULL);
	KTEST_EXPECT_EQ(tc, f.mapping->nrexceptional, 1UL);

	/* Creation replaces the shadow. */
	struct page *page = pagecache_get_page(f.mapping, 3, FGP_LOCK | FGP_CREAT, GFP_KERNEL);
	KTEST_ASSERT(tc, page != NULL);
	KTEST_EXPECT(tc, PageLocked(page));
	KTEST_EXPECT_EQ(tc, f.mapping->nrexceptional, 0UL);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 1UL);
	KTEST_EXPECT_EQ(tc, (void *)find_get_entry(f.mapping, 3), (void *)page);
	put_page(page); /* find_get_entry's */
	unlock_page(page);
	put_page(page);

	/* An occupied index refuses a second page and leaves it as it was. */
	struct page *other = alloc_page(GFP_KERNEL);
	KTEST_ASSERT(tc, other != NULL);
	KTEST_EXPECT_EQ(tc, add_to_page_cache_lru(other, f.mapping, 3, GFP_KERNEL), -EEXIST);
	KTEST_EXPECT(tc, !PageLocked(other));
	KTEST_EXPECT_EQ(tc, (void *)other->mapping, (void *)NULL);
	KTEST_EXPECT_EQ(tc, page_count(other), 1);
	put_page(other);
	pct_close(&f);
}

static void nowait_lock_keeps_count(struct ktest_case *tc)
{
	struct pct_file f;

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	struct page *page = pct_cache_page(&f, 1);
	KTEST_ASSERT(tc, page != NULL);
	lock_page(page);
	int before = page_count(page);

	KTEST_EXPECT_EQ(tc, (void *)pagecache_get_page(f.mapping, 1, FGP_LOCK | FGP_NOWAIT, 0),
			(void *)NULL);
	KTEST_EXPECT_EQ(tc, page_count(page), before);
	unlock_page(page);

	struct page *got = pagecache_get_page(f.mapping, 1, FGP_LOCK | FGP_NOWAIT, 0);
	KTEST_EXPECT_EQ(tc, (void *)got, (void *)page);
	if (got) {
		unlock_page(got);
		put_page(got);
	}
	put_page(page);
	pct_close(&f);
}

static void range_lookup_at_largest_index(struct ktest_case *tc)
{
	struct pct_file f;
	struct page *pages[4];
	const pgoff_t top = ~0UL >> PAGE_SHIFT; /* the largest index a file reaches */

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	struct page *a = pct_cache_page(&f, top - 1);
	struct page *b = pct_cache_page(&f, top);
	KTEST_ASSERT(tc, a && b);

	struct {
		pgoff_t start, end;
		unsigned nr;
		unsigned want;
		pgoff_t want_start;
	} rows[] = {
		/* Fewer pages than asked with end at the largest index: no
		 * wrap to 0. */
		{ top - 5, ~0UL, 4, 2, ~0UL },
		/* A full batch: just past its last page. */
		{ top - 5, ~0UL, 1, 1, top },
		/* An ordinary end: past it. */
		{ 0, 100, 4, 0, 101 },
		/* Zero pages asked: nothing, position untouched. */
		{ 7, ~0UL, 0, 0, 7 },
	};
	for (auto &r : rows) {
		pgoff_t start = r.start;
		unsigned n = find_get_pages_range(f.mapping, &start, r.end, r.nr, pages);

		KTEST_EXPECT_EQ(tc, n, r.want);
		KTEST_EXPECT_EQ(tc, start, r.want_start);
		for (unsigned i = 0; i < n; i++)
			put_page(pages[i]);
	}
	put_page(a);
	put_page(b);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

struct create_race {
	struct address_space *mapping;
	atomic_t *arrived;
	struct page *got;
	atomic_t done;
};

static int create_race_fn(void *arg)
{
	struct create_race *r = (struct create_race *)arg;

	ktest_gather(r->arrived, 2);
	r->got = pagecache_get_page(r->mapping, 9, FGP_LOCK | FGP_CREAT, GFP_KERNEL);
	if (r->got)
		unlock_page(r->got);
	atomic_set(&r->done, 1);
	ktest_sleep_until_stopped();
	return 0;
}

/* Two threads on two processors creating one index get one page. */
static void two_creators_share_the_page(struct ktest_case *tc)
{
	struct pct_file f;

	if (num_online_cpus() < 2)
		return;
	KTEST_ASSERT(tc, pct_open(&f, 16 * PAGE_SIZE));
	for (int round = 0; round < 50; round++) {
		struct create_race r[2] = {};
		struct task_struct *t[2];
		atomic_t arrived;

		atomic_set(&arrived, 0);
		for (int i = 0; i < 2; i++) {
			r[i].mapping = f.mapping;
			r[i].arrived = &arrived;
			t[i] = ktest_thread_on(i, create_race_fn, &r[i], "pct_create");
		}
		if (!t[0] || !t[1]) {
			/* One of them never comes: release the other. */
			atomic_inc(&arrived);
		}
		/* Stopping a thread before it ran would skip its work. */
		for (int i = 0; i < 2; i++)
			for (int w = 0; t[i] && w < 2000 && !atomic_read(&r[i].done); w++)
				msleep(5);
		for (int i = 0; i < 2; i++)
			if (t[i])
				(void)ktest_thread_stop(t[i]);
		KTEST_EXPECT(tc, r[0].got && r[0].got == r[1].got);
		KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 1UL);
		for (int i = 0; i < 2; i++)
			if (r[i].got)
				put_page(r[i].got);
		truncate_inode_pages(f.mapping, 0);
	}
	pct_close(&f);
}

/* ----- reading ----- */

/* Reading a 1 MiB file page by page asks readpages for windows that grow
 * 4, 8, 16, then 32 pages (ra_pages 32), each started by the marker of
 * the one before; the data reads back. */
static void sequential_read_windows(struct ktest_case *tc)
{
	struct pct_file f;
	static const struct {
		pgoff_t start;
		unsigned nr;
	} want[] = {
		{ 0, 4 },    { 4, 8 },    { 12, 16 },  { 28, 32 },  { 60, 32 },  { 92, 32 },
		{ 124, 32 }, { 156, 32 }, { 188, 32 }, { 220, 32 }, { 252, 4 },
	};
	u8 *buf = (u8 *)kmalloc(PAGE_SIZE, GFP_KERNEL);

	KTEST_ASSERT(tc, buf != NULL);
	if (!pct_open(&f, 1 << 20)) {
		kfree(buf);
		KTEST_ASSERT(tc, false);
	}
	bool data_ok = true;
	for (loff_t pos = 0; pos < (1 << 20); pos += PAGE_SIZE) {
		if (pct_read(&f, pos, buf, PAGE_SIZE) != (ssize_t)PAGE_SIZE)
			data_ok = false;
		else if (buf[0] != pct_byte(pos) || buf[PAGE_SIZE - 1] != pct_byte(pos + PAGE_SIZE - 1))
			data_ok = false;
	}
	KTEST_EXPECT(tc, data_ok);
	KTEST_EXPECT_EQ(tc, pct.readpages_calls, (int)ARRAY_SIZE(want));
	KTEST_EXPECT_EQ(tc, pct.readpage_calls, 0);
	for (unsigned i = 0; i < ARRAY_SIZE(want) && i < (unsigned)pct.readpages_calls; i++) {
		KTEST_EXPECT_EQ(tc, pct.win_start[i], want[i].start);
		KTEST_EXPECT_EQ(tc, pct.win_nr[i], want[i].nr);
	}
	/* Past the end: nothing, and the position stays at the size. */
	KTEST_EXPECT_EQ(tc, pct_read(&f, 1 << 20, buf, 10), 0);
	kfree(buf);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* A miss far from the previous read with too few cached pages before it
 * reads just the request and leaves the window alone. */
static void random_miss_reads_exactly(struct ktest_case *tc)
{
	struct pct_file f;
	u8 buf[100];

	KTEST_ASSERT(tc, pct_open(&f, 256 * PAGE_SIZE));
	KTEST_EXPECT_EQ(tc, pct_read(&f, 0, buf, 100), 100);
	struct file_ra_state before = f.file->f_ra;

	KTEST_EXPECT_EQ(tc, pct_read(&f, 100 * PAGE_SIZE + 5, buf, 100), 100);
	KTEST_EXPECT_EQ(tc, pct.readpages_calls, 2);
	KTEST_EXPECT_EQ(tc, pct.win_start[1], 100UL);
	KTEST_EXPECT_EQ(tc, pct.win_nr[1], 1U);
	KTEST_EXPECT_EQ(tc, f.file->f_ra.start, before.start);
	KTEST_EXPECT_EQ(tc, f.file->f_ra.size, before.size);
	KTEST_EXPECT_EQ(tc, f.file->f_ra.async_size, before.async_size);
	KTEST_EXPECT_EQ(tc, buf[0], pct_byte(100 * PAGE_SIZE + 5));
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* A readpage that leaves the page not up to date fails the read with
 * -EIO and cuts the readahead maximum to a quarter. */
static void failed_readpage_cuts_readahead(struct ktest_case *tc)
{
	static const struct {
		unsigned ra_pages;
		unsigned want;
	} rows[] = { { 8, 2 }, { 3, 0 } };

	for (auto &r : rows) {
		struct pct_file f;
		u8 buf[16];

		KTEST_ASSERT(tc, pct_open(&f, 8 * PAGE_SIZE));
		pct.fail_reads = true;
		/* No readahead: the read goes through readpage itself. */
		f.file->f_ra.ra_pages = 0;
		KTEST_EXPECT_EQ(tc, pct_read(&f, 0, buf, sizeof(buf)), -EIO);
		KTEST_EXPECT_EQ(tc, pct.readpage_calls, 1);
		f.file->f_ra.ra_pages = r.ra_pages;
		/* The page of the failed read is still cached, not up to
		 * date: read it again through readpage. */
		KTEST_EXPECT_EQ(tc, pct_read(&f, 0, buf, sizeof(buf)), -EIO);
		KTEST_EXPECT_EQ(tc, f.file->f_ra.ra_pages, r.want);
		truncate_inode_pages(f.mapping, 0);
		pct_close(&f);
	}
}

static void advice_random_sequential_normal(struct ktest_case *tc)
{
	struct pct_file f;
	u8 buf[8];

	KTEST_ASSERT(tc, pct_open(&f, 256 * PAGE_SIZE));
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 0, 0, 1 /* RANDOM */), 0);
	KTEST_EXPECT_EQ(tc, pct_read(&f, 0, buf, sizeof(buf)), (ssize_t)sizeof(buf));
	KTEST_EXPECT_EQ(tc, pct.readpages_calls, 1);
	KTEST_EXPECT_EQ(tc, pct.win_nr[0], 1U);

	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 0, 0, 2 /* SEQUENTIAL */), 0);
	KTEST_EXPECT_EQ(tc, f.file->f_ra.ra_pages, 64U);
	KTEST_EXPECT(tc, !(f.file->f_mode & FILE_MODE_RANDOM_ACCESS));
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 0, 0, 0 /* NORMAL */), 0);
	KTEST_EXPECT_EQ(tc, f.file->f_ra.ra_pages, 32U);
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 0, 0, 6), -EINVAL);
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 0, -1, 0), -EINVAL);

	/* WILLNEED of pages 10..12 reads exactly them. */
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 10 * PAGE_SIZE, 3 * PAGE_SIZE, 3), 0);
	KTEST_EXPECT_EQ(tc, pct.readpages_calls, 2);
	KTEST_EXPECT_EQ(tc, pct.win_start[1], 10UL);
	KTEST_EXPECT_EQ(tc, pct.win_nr[1], 3U);

	/* DONTNEED drops whole pages only: bytes 100..(11 pages + 5) keep
	 * pages 10 and 11 partial at neither end: 10 goes, 11 stays. */
	KTEST_EXPECT_EQ(tc, vfs_fadvise(f.file, 10 * PAGE_SIZE, PAGE_SIZE + 5, 4), 0);
	struct page *p10 = find_get_page(f.mapping, 10);
	struct page *p11 = find_get_page(f.mapping, 11);
	KTEST_EXPECT_EQ(tc, (void *)p10, (void *)NULL);
	KTEST_EXPECT(tc, p11 != NULL);
	if (p10)
		put_page(p10);
	if (p11)
		put_page(p11);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* ----- writing ----- */

static void write_checks_and_round_trip(struct ktest_case *tc)
{
	struct pct_file f;
	u8 *buf = (u8 *)kmalloc(3 * PAGE_SIZE, GFP_KERNEL);

	KTEST_ASSERT(tc, buf != NULL);
	if (!pct_open(&f, 0)) {
		kfree(buf);
		KTEST_ASSERT(tc, false);
	}
	for (unsigned i = 0; i < 3 * PAGE_SIZE; i++)
		buf[i] = (u8)(i * 13 + 1);

	/* 4097 bytes at a page-crossing offset, read back. */
	KTEST_EXPECT_EQ(tc, pct_write(&f, 3000, buf, 4097), 4097);
	KTEST_EXPECT_EQ(tc, i_size_read(f.inode), 3000 + 4097);
	u8 *back = buf + PAGE_SIZE + 2000;
	memset(back, 0, 1000);
	KTEST_EXPECT_EQ(tc, pct_read(&f, 3500, back, 1000), 1000);
	KTEST_EXPECT_EQ(tc, memcmp(back, buf + 500, 1000), 0);
	/* Bytes before the first write read as zeros. */
	KTEST_EXPECT_EQ(tc, pct_read(&f, 0, back, 10), 10);
	KTEST_EXPECT_EQ(tc, back[0] | back[9], 0);

	/* A write of nothing. */
	KTEST_EXPECT_EQ(tc, pct_write(&f, 100, buf, 0), 0);
	/* A buffered write that must not block is refused. */
	KTEST_EXPECT_EQ(tc, pct_write(&f, 0, buf, 10, KIOCB_NOWAIT), -EINVAL);

	/* Without O_LARGEFILE: cut at 2^31 - 1, refused from there on, with
	 * no signal. */
	f.file->f_flags &= ~O_LARGEFILE;
	struct kvec kv = { buf, 100 };
	struct iov_iter iter;
	struct kiocb kiocb = {};
	kiocb.ki_filp = f.file;
	iov_iter_kvec(&iter, ITER_KVEC | WRITE, &kv, 1, 100);
	kiocb.ki_pos = 0x7fffffffLL - 40;
	KTEST_EXPECT_EQ(tc, generic_write_checks(&kiocb, &iter), 40);
	iov_iter_kvec(&iter, ITER_KVEC | WRITE, &kv, 1, 100);
	kiocb.ki_pos = 0x7fffffffLL;
	KTEST_EXPECT_EQ(tc, generic_write_checks(&kiocb, &iter), -EFBIG);
	KTEST_EXPECT(tc, !sigismember(&current->pending.signal, SIGXFSZ));

	kfree(buf);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* ----- truncation and invalidation ----- */

static void truncation_zeroes_edges(struct ktest_case *tc)
{
	struct pct_file f;
	struct page *pages[4];

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	for (int i = 0; i < 4; i++) {
		pages[i] = pct_cache_page(&f, i);
		KTEST_ASSERT(tc, pages[i] != NULL);
	}
	truncate_setsize(f.inode, 5000);

	u8 *p0 = (u8 *)page_address(pages[0]);
	u8 *p1 = (u8 *)page_address(pages[1]);
	bool zeroed = true, kept = true;
	for (unsigned i = 904; i < PAGE_SIZE; i++)
		zeroed &= p1[i] == 0;
	for (unsigned i = 0; i < 904; i++)
		kept &= p1[i] == pct_byte(PAGE_SIZE + i);
	for (unsigned i = 0; i < PAGE_SIZE; i++)
		kept &= p0[i] == pct_byte(i);
	KTEST_EXPECT(tc, zeroed);
	KTEST_EXPECT(tc, kept);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 2UL);
	KTEST_EXPECT_EQ(tc, (void *)pages[2]->mapping, (void *)NULL);
	KTEST_EXPECT_EQ(tc, (void *)pages[1]->mapping, (void *)f.mapping);

	/* Punching 100..199 of page 0 zeroes exactly those bytes. */
	truncate_pagecache_range(f.inode, 100, 199);
	bool exact = true;
	for (unsigned i = 0; i < PAGE_SIZE; i++)
		exact &= p0[i] == ((i >= 100 && i < 200) ? 0 : pct_byte(i));
	KTEST_EXPECT(tc, exact);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 2UL);

	for (int i = 0; i < 4; i++)
		put_page(pages[i]);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

struct truncator {
	struct address_space *mapping;
	atomic_t done;
};

static int truncator_fn(void *arg)
{
	struct truncator *t = (struct truncator *)arg;

	truncate_inode_pages(t->mapping, 0);
	atomic_set(&t->done, 1);
	ktest_sleep_until_stopped();
	return 0;
}

/* A page under writeback leaves only after its writeback ends. */
static void truncation_waits_for_writeback(struct ktest_case *tc)
{
	struct pct_file f;

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	struct page *page = pct_cache_page(&f, 2);
	KTEST_ASSERT(tc, page != NULL);
	lock_page(page);
	KTEST_EXPECT_EQ(tc, __test_set_page_writeback(page, false), 0);
	unlock_page(page);

	struct truncator t = { f.mapping };
	atomic_set(&t.done, 0);
	struct task_struct *th = ktest_thread_on(smp_processor_id(), truncator_fn, &t, "pct_trunc");
	KTEST_ASSERT(tc, th != NULL);
	/* It waits for the writeback, however long we wait. */
	for (int i = 0; i < 20 && !PageWaiters(page); i++)
		msleep(5);
	KTEST_EXPECT(tc, PageWaiters(page));
	KTEST_EXPECT_EQ(tc, atomic_read(&t.done), 0);
	KTEST_EXPECT_EQ(tc, (void *)page->mapping, (void *)f.mapping);

	end_page_writeback(page);
	for (int i = 0; i < 400 && !atomic_read(&t.done); i++)
		msleep(5);
	KTEST_EXPECT_EQ(tc, atomic_read(&t.done), 1);
	KTEST_EXPECT_EQ(tc, (void *)page->mapping, (void *)NULL);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 0UL);
	(void)ktest_thread_stop(th);
	put_page(page);
	pct_close(&f);
}

static void invalidation_strengths(struct ktest_case *tc)
{
	struct pct_file f;
	struct page *pages[4];

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	for (int i = 0; i < 4; i++) {
		pages[i] = pct_cache_page(&f, i);
		KTEST_ASSERT(tc, pages[i] != NULL);
	}
	lock_page(pages[2]);
	(void)set_page_dirty(pages[2]);
	unlock_page(pages[2]);
	for (int i = 0; i < 4; i++)
		put_page(pages[i]);

	/* Soft: the clean ones go, the dirty one stays. */
	KTEST_EXPECT_EQ(tc, invalidate_mapping_pages(f.mapping, 0, 3), 3UL);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 1UL);

	/* Hard, without launder_page: -EBUSY and the page stays. */
	KTEST_EXPECT_EQ(tc, invalidate_inode_pages2_range(f.mapping, 0, 3), -EBUSY);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 1UL);

	/* With launder_page the page is laundered; still dirty (our launder
	 * writes nothing), so it cannot go either. */
	f.mapping->a_ops = &pct_aops_launder;
	KTEST_EXPECT_EQ(tc, invalidate_inode_pages2_range(f.mapping, 0, 3), -EBUSY);
	KTEST_EXPECT_EQ(tc, pct.launder_calls, 1);

	/* Truncation removes it whatever its state. */
	truncate_inode_pages(f.mapping, 0);
	KTEST_EXPECT_EQ(tc, f.mapping->nrpages, 0UL);
	pct_close(&f);
}

static void error_remove_page_rules(struct ktest_case *tc)
{
	struct pct_file f;

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE, S_IFDIR | 0755));
	struct page *page = pct_cache_page(&f, 0);
	KTEST_ASSERT(tc, page != NULL);
	lock_page(page);
	KTEST_EXPECT_EQ(tc, generic_error_remove_page(f.mapping, page), -EIO);
	KTEST_EXPECT_EQ(tc, generic_error_remove_page(NULL, page), -EINVAL);
	f.inode->i_mode = S_IFREG | 0644;
	KTEST_EXPECT_EQ(tc, generic_error_remove_page(f.mapping, page), 0);
	KTEST_EXPECT_EQ(tc, generic_error_remove_page(f.mapping, page), -EIO);
	unlock_page(page);
	put_page(page);
	pct_close(&f);
}

/* ----- errors ----- */

static void write_errors_reach_each_opener_once(struct ktest_case *tc)
{
	struct pct_file f;

	KTEST_ASSERT(tc, pct_open(&f, 4 * PAGE_SIZE));
	static const struct {
		int err;
		int flag;
	} rows[] = { { -ENOSPC, AS_ENOSPC }, { -EIO, AS_EIO }, { -EROFS, AS_EIO } };

	for (auto &r : rows) {
		struct page *page = pct_cache_page(&f, 0);
		KTEST_ASSERT(tc, page != NULL);
		errseq_t before = f.mapping->wb_err;
		struct file second = {};

		spin_lock_init(&second.f_lock);
		second.f_mapping = f.mapping;
		second.f_wb_err = errseq_sample(&f.mapping->wb_err);
		f.file->f_wb_err = errseq_sample(&f.mapping->wb_err);

		lock_page(page);
		(void)__test_set_page_writeback(page, false);
		unlock_page(page);
		page_endio(page, true, r.err);
		KTEST_EXPECT(tc, test_bit(r.flag, &f.mapping->flags));
		KTEST_EXPECT_NE(tc, f.mapping->wb_err, before);
		KTEST_EXPECT(tc, PageError(page));
		KTEST_EXPECT(tc, !PageWriteback(page));

		/* Opened after the error, before anyone saw it. */
		struct file third = {};
		spin_lock_init(&third.f_lock);
		third.f_mapping = f.mapping;
		third.f_wb_err = errseq_sample(&f.mapping->wb_err);

		KTEST_EXPECT_EQ(tc, file_check_and_advance_wb_err(f.file), r.err);
		KTEST_EXPECT_EQ(tc, file_check_and_advance_wb_err(&second), r.err);
		KTEST_EXPECT_EQ(tc, file_check_and_advance_wb_err(&third), r.err);
		KTEST_EXPECT_EQ(tc, file_check_and_advance_wb_err(f.file), 0);
		KTEST_EXPECT_EQ(tc, file_check_and_advance_wb_err(&second), 0);
		/* The flags were cleared by the check. */
		KTEST_EXPECT_EQ(tc, filemap_check_errors(f.mapping), 0);
		ClearPageError(page);
		put_page(page);
	}

	/* Both flags: -EIO wins and both are cleared. */
	set_bit(AS_EIO, &f.mapping->flags);
	set_bit(AS_ENOSPC, &f.mapping->flags);
	KTEST_EXPECT_EQ(tc, filemap_check_errors(f.mapping), -EIO);
	KTEST_EXPECT_EQ(tc, f.mapping->flags & 3UL, 0UL);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* ----- the page lock and the wait table ----- */

#define HAMMER_THREADS 8
#define HAMMER_ROUNDS 10000
#define WB_WAITERS 4

struct wake_test {
	struct page *a, *b;
	atomic_t lockers_done;
	atomic_t b_woken_early;
	atomic_t wb_stop;
	atomic_t wb_waits;
	unsigned long inside; /* only a page-lock holder changes it */
	bool overlap;
};

static int hammer_fn(void *arg)
{
	struct wake_test *w = (struct wake_test *)arg;

	for (int i = 0; i < HAMMER_ROUNDS; i++) {
		lock_page(w->a);
		if (w->inside++)
			w->overlap = true;
		w->inside--;
		unlock_page(w->a);
		if (!(i & 63))
			cond_resched();
	}
	atomic_inc(&w->lockers_done);
	ktest_sleep_until_stopped();
	return 0;
}

static int wb_waiter_fn(void *arg)
{
	struct wake_test *w = (struct wake_test *)arg;

	while (!atomic_read(&w->wb_stop)) {
		wait_on_page_writeback(w->b);
		atomic_inc(&w->wb_waits);
		msleep(1);
	}
	ktest_sleep_until_stopped();
	return 0;
}

static int wb_cycler_fn(void *arg)
{
	struct wake_test *w = (struct wake_test *)arg;

	while (!atomic_read(&w->wb_stop)) {
		lock_page(w->b);
		(void)__test_set_page_writeback(w->b, false);
		unlock_page(w->b);
		msleep(1);
		end_page_writeback(w->b);
		msleep(1);
	}
	ktest_sleep_until_stopped();
	return 0;
}

/* Two pages of one wait-queue bucket: eight FIFO threads lock and unlock
 * one of them, four wait for the other's writeback, which a ninth thread
 * cycles.  Nobody is lost, the lock is exclusive, and the other page's
 * waiters are never taken for this one's. */
static void shared_bucket_wakeups(struct ktest_case *tc)
{
	struct pct_file f;
	static struct wake_test w;
	struct task_struct *threads[HAMMER_THREADS + WB_WAITERS + 1] = {};
	unsigned ncpu = num_online_cpus();

	KTEST_ASSERT(tc, pct_open(&f, 4096 * PAGE_SIZE));
	memset(&w, 0, sizeof(w));
	w.a = pct_cache_page(&f, 0);
	KTEST_ASSERT(tc, w.a != NULL);
	/* A second page whose descriptor hashes to the same bucket. */
	for (pgoff_t i = 1; i < 4096 && !w.b; i++) {
		struct page *p = pct_cache_page(&f, i);

		if (p && page_waitqueue(p) == page_waitqueue(w.a))
			w.b = p;
		else if (p)
			put_page(p);
	}
	KTEST_ASSERT(tc, w.b != NULL);

	/* Holding the bucket's lock: unlocking a page with no waiters does
	 * not touch the table. */
	{
		wait_queue_head_t *q = page_waitqueue(w.a);

		lock_page(w.a);
		KTEST_EXPECT(tc, !PageWaiters(w.a));
		spin_lock_irq(&q->lock);
		unlock_page(w.a);
		spin_unlock_irq(&q->lock);
		KTEST_EXPECT(tc, !PageLocked(w.a));
	}

	int n = 0;
	for (int i = 0; i < HAMMER_THREADS; i++) {
		struct task_struct *t = ktest_thread_on(i % ncpu, hammer_fn, &w, "pct_lock");

		if (t) {
			struct sched_param sp = { .sched_priority = 10 + 10 * i };
			(void)sched_setscheduler_nocheck(t, SCHED_FIFO, &sp);
		}
		threads[n++] = t;
	}
	for (int i = 0; i < WB_WAITERS; i++)
		threads[n++] = ktest_thread_on(i % ncpu, wb_waiter_fn, &w, "pct_wbwait");
	threads[n++] = ktest_thread_on((HAMMER_THREADS + 1) % ncpu, wb_cycler_fn, &w, "pct_wb");
	bool all = true;
	for (int i = 0; i < n; i++)
		all &= threads[i] != NULL;
	KTEST_EXPECT(tc, all);

	/* The lockers end by themselves; 10 s is far more than they need. */
	for (int i = 0; i < 2000 && atomic_read(&w.lockers_done) < HAMMER_THREADS; i++)
		msleep(5);
	KTEST_EXPECT_EQ(tc, atomic_read(&w.lockers_done), HAMMER_THREADS);
	KTEST_EXPECT(tc, !w.overlap);

	atomic_set(&w.wb_stop, 1);
	for (int i = 0; i < n; i++)
		if (threads[i])
			(void)ktest_thread_stop(threads[i]);
	KTEST_EXPECT(tc, !PageLocked(w.a));
	KTEST_EXPECT(tc, !PageWriteback(w.b));

	put_page(w.a);
	put_page(w.b);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* A waiter of page B sharing A's bucket keeps B's PG_waiters set when A
 * is woken, and is not woken by it. */
struct b_waiter {
	struct page *b;
	atomic_t woken;
};

static int b_waiter_fn(void *arg)
{
	struct b_waiter *bw = (struct b_waiter *)arg;

	wait_on_page_locked(bw->b);
	atomic_set(&bw->woken, 1);
	ktest_sleep_until_stopped();
	return 0;
}

static void waking_one_page_spares_the_other(struct ktest_case *tc)
{
	struct pct_file f;
	struct page *a, *b = NULL;

	KTEST_ASSERT(tc, pct_open(&f, 4096 * PAGE_SIZE));
	a = pct_cache_page(&f, 0);
	KTEST_ASSERT(tc, a != NULL);
	for (pgoff_t i = 1; i < 4096 && !b; i++) {
		struct page *p = pct_cache_page(&f, i);

		if (p && page_waitqueue(p) == page_waitqueue(a))
			b = p;
		else if (p)
			put_page(p);
	}
	KTEST_ASSERT(tc, b != NULL);

	struct b_waiter bw = { b };
	atomic_set(&bw.woken, 0);
	lock_page(b);
	struct task_struct *t = ktest_thread_on(smp_processor_id(), b_waiter_fn, &bw, "pct_bwait");
	KTEST_ASSERT(tc, t != NULL);
	for (int i = 0; i < 200 && !PageWaiters(b); i++)
		msleep(5);
	KTEST_EXPECT(tc, PageWaiters(b));

	/* Wake A (pretending it had waiters): B's waiter stays, and so does
	 * B's flag; A's flag is cleared (no waiter of A matched). */
	lock_page(a);
	SetPageWaiters(a);
	unlock_page(a);
	msleep(20);
	KTEST_EXPECT_EQ(tc, atomic_read(&bw.woken), 0);
	KTEST_EXPECT(tc, PageWaiters(b));
	KTEST_EXPECT(tc, !PageWaiters(a));

	unlock_page(b);
	for (int i = 0; i < 400 && !atomic_read(&bw.woken); i++)
		msleep(5);
	KTEST_EXPECT_EQ(tc, atomic_read(&bw.woken), 1);
	(void)ktest_thread_stop(t);
	put_page(a);
	put_page(b);
	truncate_inode_pages(f.mapping, 0);
	pct_close(&f);
}

/* ----- direct-access entries and the emergency sync ----- */

struct dax_waiter {
	struct address_space *mapping;
	void *entry;
	atomic_t done;
};

static int dax_waiter_fn(void *arg)
{
	struct dax_waiter *d = (struct dax_waiter *)arg;

	spin_lock_irq(&d->mapping->i_pages.xa_lock);
	d->entry = get_unlocked_mapping_entry(d->mapping, 700, NULL);
	spin_unlock_irq(&d->mapping->i_pages.xa_lock);
	atomic_set(&d->done, 1);
	ktest_sleep_until_stopped();
	return 0;
}

/* A waiter at index 700 of a locked 512-page entry starting at 512 waits
 * under the entry's first index and is woken by the unlock there. */
static void dax_entry_waiter_woken_at_entry_start(struct ktest_case *tc)
{
	struct pct_file f;
	/* frame 5, 512 pages (8), locked (4), exceptional (2) */
	void *locked = (void *)((5UL << 6) | 8 | 4 | 2);
	int err;

	KTEST_ASSERT(tc, pct_open(&f, 4096 * PAGE_SIZE));
	spin_lock_irq(&f.mapping->i_pages.xa_lock);
	err = __radix_tree_insert(&f.mapping->i_pages, 512, 9, locked);
	spin_unlock_irq(&f.mapping->i_pages.xa_lock);
	KTEST_ASSERT_EQ(tc, err, 0);

	struct dax_waiter d = { f.mapping };
	atomic_set(&d.done, 0);
	struct task_struct *t = ktest_thread_on(smp_processor_id(), dax_waiter_fn, &d, "pct_dax");
	KTEST_ASSERT(tc, t != NULL);
	msleep(50);
	KTEST_EXPECT_EQ(tc, atomic_read(&d.done), 0);

	unlock_mapping_entry(f.mapping, 512);
	for (int i = 0; i < 400 && !atomic_read(&d.done); i++)
		msleep(5);
	KTEST_EXPECT_EQ(tc, atomic_read(&d.done), 1);
	KTEST_EXPECT_EQ(tc, d.entry, (void *)((unsigned long)locked & ~4UL));
	(void)ktest_thread_stop(t);

	spin_lock_irq(&f.mapping->i_pages.xa_lock);
	(void)radix_tree_delete(&f.mapping->i_pages, 512);
	spin_unlock_irq(&f.mapping->i_pages.xa_lock);
	pct_close(&f);
}

static void emergency_sync_reports(struct ktest_case *tc)
{
	ktest_log_start();
	emergency_sync();
	bool seen = false;
	for (int i = 0; i < 400 && !seen; i++) {
		msleep(5);
		seen = ktest_log_has("Emergency Sync complete\n");
	}
	ktest_log_stop();
	KTEST_EXPECT(tc, seen);
}

static struct ktest_case pagecache_cases[] = {
	KTEST_CASE(shadow_entries_and_creation),
	KTEST_CASE(nowait_lock_keeps_count),
	KTEST_CASE(range_lookup_at_largest_index),
	KTEST_CASE(two_creators_share_the_page),
	KTEST_CASE(sequential_read_windows),
	KTEST_CASE(random_miss_reads_exactly),
	KTEST_CASE(failed_readpage_cuts_readahead),
	KTEST_CASE(advice_random_sequential_normal),
	KTEST_CASE(write_checks_and_round_trip),
	KTEST_CASE(truncation_zeroes_edges),
	KTEST_CASE(truncation_waits_for_writeback),
	KTEST_CASE(invalidation_strengths),
	KTEST_CASE(error_remove_page_rules),
	KTEST_CASE(write_errors_reach_each_opener_once),
	KTEST_CASE(waking_one_page_spares_the_other),
	KTEST_CASE(shared_bucket_wakeups),
	KTEST_CASE(dax_entry_waiter_woken_at_entry_start),
	KTEST_CASE(emergency_sync_reports),
};

KTEST_SUITE(pagecache, pagecache_cases);
