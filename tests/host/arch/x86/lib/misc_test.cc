// Small helpers: decimal digit counts (with the values of 10^9 and more
// that need 64-bit powers of ten) and device-memory signatures.
#include <asm/misc.h>

#include <gtest/gtest.h>

#include <climits>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int check_signature(const volatile void *io_addr, const unsigned char *signature,
			       int length);

namespace {

TEST(NumDigits, CountsEveryCharacterOfTheDecimalForm)
{
	const struct {
		int v;
		int digits;
	} cases[] = {
		{ 0, 1 },	     { 9, 1 },	      { 10, 2 },	 { -5, 2 },
		{ -10, 3 },	     { 100, 3 },      { 999999999, 9 },	 { 1000000000, 10 },
		{ INT_MAX, 10 },     { -999999999, 10 }, { -1000000000, 11 }, { INT_MIN, 11 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(num_digits(c.v), c.digits) << c.v;
}

// The signature sits at the very end of a readable page, followed by an
// inaccessible one: reading past the first difference would fault.
TEST(CheckSignature, MatchesAndStopsAtTheFirstDifference)
{
	long page = sysconf(_SC_PAGESIZE);
	auto *mem = static_cast<unsigned char *>(
		mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(mem, MAP_FAILED);
	ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
	unsigned char *rom = mem + page - 2;
	rom[0] = 0x55;
	rom[1] = 0xaa;

	const unsigned char sig[] = { 0x55, 0xaa };
	const unsigned char differs_last[] = { 0x55, 0x00, 0x10, 0x20 };
	const unsigned char differs_first[] = { 0x00, 0xaa, 0x10 };

	EXPECT_EQ(check_signature(rom, sig, 2), 1);
	EXPECT_EQ(check_signature(rom, differs_last, 4), 0);
	EXPECT_EQ(check_signature(rom + 1, differs_first, 3), 0);
	EXPECT_EQ(check_signature(rom, differs_first, 0), 1) << "length 0 always matches";

	munmap(mem, 2 * page);
}

} // namespace
