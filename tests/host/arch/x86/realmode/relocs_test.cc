// The real-mode blob's relocation over a fake blob: segment slots get the
// segment of the address the blob was copied to, linear slots get the
// address added, unaligned slots included, and no other byte changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../../../../arch/x86/realmode/realmode.h"

namespace {

u16 get16(const std::vector<unsigned char> &b, u32 off)
{
	u16 v;
	memcpy(&v, &b[off], sizeof(v));
	return v;
}

u32 get32(const std::vector<unsigned char> &b, u32 off)
{
	u32 v;
	memcpy(&v, &b[off], sizeof(v));
	return v;
}

void put16(std::vector<unsigned char> &b, u32 off, u16 v)
{
	memcpy(&b[off], &v, sizeof(v));
}

void put32(std::vector<unsigned char> &b, u32 off, u32 v)
{
	memcpy(&b[off], &v, sizeof(v));
}

TEST(RealModeRelocs, FakeBlobAtAGivenAddress)
{
	struct {
		u32 phys;
	} rows[] = { { 0x9a000 }, { 0x1000 }, { 0x8f000 } };

	for (auto &r : rows) {
		SCOPED_TRACE(r.phys);
		std::vector<unsigned char> blob(0x3000);
		for (size_t i = 0; i < blob.size(); i++)
			blob[i] = (unsigned char)(i * 7 + 1);

		// A header of offsets, a far jump's segment word, a GDT base and an
		// operand at an odd offset.
		const u32 lin[] = { 0x0, 0x4, 0x8, 0x32, 0x103f };
		const u32 seg[] = { 0x1006, 0x1101 };
		put32(blob, 0x0, 0x1000);
		put32(blob, 0x4, 0x11d2);
		put32(blob, 0x8, 0x2018);
		put32(blob, 0x32, 0x30);
		put32(blob, 0x103f, 0x1184);
		put16(blob, 0x1006, 0);
		put16(blob, 0x1101, 0);
		std::vector<unsigned char> before = blob;

		std::vector<u32> table;
		table.push_back(2);
		table.insert(table.end(), std::begin(seg), std::end(seg));
		table.push_back(5);
		table.insert(table.end(), std::begin(lin), std::end(lin));

		apply_real_mode_relocs(blob.data(), r.phys, table.data());

		for (u32 off : seg)
			EXPECT_EQ(get16(blob, off), (u16)(r.phys >> 4)) << std::hex << off;
		for (u32 off : lin)
			EXPECT_EQ(get32(blob, off), get32(before, off) + r.phys) << std::hex << off;

		// Every byte outside the slots is as it was.
		std::vector<bool> slot(blob.size());
		for (u32 off : seg)
			slot[off] = slot[off + 1] = true;
		for (u32 off : lin)
			for (int i = 0; i < 4; i++)
				slot[off + i] = true;
		for (size_t i = 0; i < blob.size(); i++)
			if (!slot[i])
				ASSERT_EQ(blob[i], before[i]) << "byte " << i;
	}
}

TEST(RealModeRelocs, EmptyTableChangesNothing)
{
	std::vector<unsigned char> blob(64, 0xa5);
	const u32 table[] = { 0, 0 };

	apply_real_mode_relocs(blob.data(), 0x9a000, table);
	for (unsigned char c : blob)
		EXPECT_EQ(c, 0xa5);
}

} // namespace
