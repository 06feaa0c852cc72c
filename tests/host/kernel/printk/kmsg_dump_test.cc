// Log dumpers: registration, which reasons reach which dumper, and the two
// iterators (line by line from the oldest, chunks from the newest).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "printk_host.h"

#include <tarel/errno.h>
#include <tarel/kmsg_dump.h>

namespace {

struct probe {
	struct kmsg_dumper d {};
	std::vector<enum kmsg_dump_reason> calls;
	std::vector<std::string> chunks;	// what the callback read
	bool read_lines = false;
	size_t chunk_size = 0;
};

probe *probe_of(struct kmsg_dumper *d)
{
	return reinterpret_cast<probe *>(d);	// d is the first member
}

void probe_dump(struct kmsg_dumper *d, enum kmsg_dump_reason reason)
{
	probe *p = probe_of(d);
	char buf[512];
	size_t len;

	p->calls.push_back(reason);
	if (p->read_lines) {
		while (kmsg_dump_get_line(d, false, buf, sizeof(buf), &len))
			p->chunks.emplace_back(buf, len);
	} else if (p->chunk_size) {
		while (kmsg_dump_get_buffer(d, false, buf, p->chunk_size, &len))
			p->chunks.emplace_back(buf, len);
	}
}

class KmsgDump : public ::testing::Test {
protected:
	alignas(8) char buf[4096];
	/* Dumpers live as long as the fixture, so TearDown can remove them. */
	probe p, oops_only, all;
	std::vector<probe *> registered;

	void SetUp() override
	{
		use_log_buffer(buf, sizeof(buf));
		always_kmsg_dump = false;
	}

	void TearDown() override
	{
		for (probe *p : registered)
			kmsg_dump_unregister(&p->d);
	}

	void add(probe &p, enum kmsg_dump_reason max)
	{
		p.d.dump = probe_dump;
		p.d.max_reason = max;
		ASSERT_EQ(kmsg_dump_register(&p.d), 0);
		registered.push_back(&p);
	}

	/* A record whose normal form (prefix, text, newline) is len bytes. */
	void store_rendered(char fill, size_t len)
	{
		struct printk_log probe_msg {};
		size_t prefix = print_prefix(&probe_msg, false, nullptr);
		std::string text(len - prefix - 1, fill);
		log_store(0, 6, LOG_NEWLINE, 0, nullptr, 0, text.data(), text.size());
	}
};

TEST_F(KmsgDump, RegistrationErrors)
{
	struct kmsg_dumper none {};

	EXPECT_EQ(kmsg_dump_register(&none), -EINVAL) << "no callback";
	p.d.dump = probe_dump;
	EXPECT_EQ(kmsg_dump_register(&p.d), 0);
	EXPECT_EQ(kmsg_dump_register(&p.d), -EBUSY);
	EXPECT_EQ(kmsg_dump_unregister(&p.d), 0);
	EXPECT_EQ(kmsg_dump_unregister(&p.d), -EINVAL);
}

TEST_F(KmsgDump, ReasonsReachingEachDumper)
{
	struct {
		enum kmsg_dump_reason reason;
		bool always;
		bool oops_only_called, all_called;
	} cases[] = {
		{ KMSG_DUMP_PANIC, false, true, true },
		{ KMSG_DUMP_OOPS, false, true, true },
		{ KMSG_DUMP_RESTART, false, false, false },
		{ KMSG_DUMP_RESTART, true, false, true },
		{ KMSG_DUMP_EMERG, true, false, true },
		{ KMSG_DUMP_POWEROFF, false, false, false },
	};
	add(oops_only, KMSG_DUMP_OOPS);
	add(all, KMSG_DUMP_UNDEF);
	for (auto &c : cases) {
		oops_only.calls.clear();
		all.calls.clear();
		always_kmsg_dump = c.always;
		kmsg_dump(c.reason);
		EXPECT_EQ(!oops_only.calls.empty(), c.oops_only_called) << c.reason << " " << c.always;
		EXPECT_EQ(!all.calls.empty(), c.all_called) << c.reason << " " << c.always;
	}
}

TEST_F(KmsgDump, IteratorRefusesOutsideTheCallback)
{
	char line[64];
	size_t len = 99;

	add(p, KMSG_DUMP_UNDEF);
	store_rendered('a', 40);
	kmsg_dump_rewind(&p.d);
	EXPECT_FALSE(kmsg_dump_get_line(&p.d, false, line, sizeof(line), &len));
	EXPECT_EQ(len, 0u);
	len = 99;
	EXPECT_FALSE(kmsg_dump_get_buffer(&p.d, false, line, sizeof(line), &len));
	EXPECT_EQ(len, 0u);
}

TEST_F(KmsgDump, BufferChunksNewestFirst)
{
	p.chunk_size = 250;
	add(p, KMSG_DUMP_UNDEF);
	store_rendered('a', 100);
	store_rendered('b', 100);
	store_rendered('c', 100);
	kmsg_dump(KMSG_DUMP_PANIC);

	ASSERT_EQ(p.chunks.size(), 2u);
	EXPECT_EQ(p.chunks[0].size(), 200u);
	EXPECT_NE(p.chunks[0].find('b'), std::string::npos);
	EXPECT_NE(p.chunks[0].find('c'), std::string::npos);
	EXPECT_LT(p.chunks[0].find('b'), p.chunks[0].find('c')) << "oldest first within a chunk";
	EXPECT_EQ(p.chunks[1].size(), 100u);
	EXPECT_NE(p.chunks[1].find('a'), std::string::npos);
}

TEST_F(KmsgDump, LinesStartAtTheClearMark)
{
	p.read_lines = true;
	add(p, KMSG_DUMP_UNDEF);
	store_rendered('a', 30);
	store_rendered('b', 30);
	/* The syslog clear action moves the mark past what was read. */
	clear_seq = log_next_seq - 1;
	clear_idx = log_next(0);
	store_rendered('c', 30);
	kmsg_dump(KMSG_DUMP_OOPS);

	ASSERT_EQ(p.chunks.size(), 2u);
	EXPECT_NE(p.chunks[0].find('b'), std::string::npos);
	EXPECT_NE(p.chunks[1].find('c'), std::string::npos);
	EXPECT_EQ(p.chunks[1].back(), '\n');
}

} // namespace
