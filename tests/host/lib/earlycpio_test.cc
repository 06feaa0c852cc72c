// find_cpio_data over archives written by the host's cpio (newc, and newc
// with checksums) and over crafted ones: prefix matches, the 18-byte name
// limit and its warning, padding between archives, and damaged archives.
#include <tarel/earlycpio.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/klog_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Entry {
	std::string name;
	unsigned mode;
	std::string body;
};

// A newc archive; magic 070701 or 070702, hexadecimal digits in either case.
Bytes newc(const std::vector<Entry> &entries, bool crc = false, bool upper = false)
{
	Bytes out;
	unsigned ino = 1;
	auto put = [&](const std::string &s) { out.insert(out.end(), s.begin(), s.end()); };
	auto pad = [&]() {
		while (out.size() % 4)
			out.push_back(0);
	};
	std::vector<Entry> all = entries;
	all.push_back({ "TRAILER!!!", 0, "" });

	for (const Entry &e : all) {
		char hdr[111];
		snprintf(hdr, sizeof(hdr),
			 upper ? "%s%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X"
			       : "%s%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x",
			 crc ? "070702" : "070701", ino++, e.mode, 0, 0, 1, 0xabcdef01,
			 (unsigned)e.body.size(), 0, 0, 0, 0, (unsigned)e.name.size() + 1,
			 0xfeedface);
		put(hdr);
		put(e.name);
		out.push_back(0);
		pad();
		put(e.body);
		pad();
	}
	return out;
}

Bytes tool_archive(const char *format)
{
	char dir[] = "/tmp/tarel-cpio-XXXXXX";
	if (!mkdtemp(dir))
		abort();
	std::string d = dir;
	std::string cmd = "cd " + d + " && mkdir -p kernel/x86/microcode && " +
			  "printf 'intel blob' > kernel/x86/microcode/GenuineIntel.bin && " +
			  "printf 'amd' > kernel/x86/microcode/AuthenticAMD.bin && " +
			  "find kernel | LC_ALL=C sort | cpio -o -H " + format + " --quiet > out";
	EXPECT_EQ(std::system(cmd.c_str()), 0);
	std::ifstream f(d + "/out", std::ios::binary);
	Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
	std::string rm = "rm -rf " + d;
	EXPECT_EQ(std::system(rm.c_str()), 0);
	return b;
}

std::string contents(const cpio_data &cd)
{
	return cd.data ? std::string((const char *)cd.data, cd.size) : "<none>";
}

const unsigned REG = 0100644, DIR = 040755;

TEST(FindCpioData, FilesInArchivesOfTheHostsCpio)
{
	for (const char *format : { "newc", "crc" }) {
		SCOPED_TRACE(format);
		Bytes a = tool_archive(format);
		ASSERT_FALSE(a.empty());
		EXPECT_EQ(std::string(a.begin(), a.begin() + 6),
			  strcmp(format, "crc") ? "070701" : "070702");

		long next = -1;
		cpio_data cd = find_cpio_data("kernel/x86/microcode/", a.data(), a.size(), &next);
		EXPECT_EQ(contents(cd), "amd");
		EXPECT_STREQ(cd.name, "AuthenticAMD.bin");

		// The search resumes at the next entry.
		ASSERT_GT(next, 0);
		ASSERT_LE((size_t)next, a.size());
		cpio_data cd2 = find_cpio_data("kernel/x86/microcode/", a.data() + next,
					       a.size() - next, nullptr);
		EXPECT_EQ(contents(cd2), "intel blob");
		EXPECT_STREQ(cd2.name, "GenuineIntel.bin");

		cd = find_cpio_data("kernel/x86/microcode/GenuineIntel.bin", a.data(), a.size(),
				    nullptr);
		EXPECT_EQ(contents(cd), "intel blob");
		EXPECT_STREQ(cd.name, "");
		EXPECT_EQ(find_cpio_data("kernel/x86/microcode/Other", a.data(), a.size(), nullptr).data,
			  nullptr);
	}
}

TEST(FindCpioData, MatchingRules)
{
	std::vector<Entry> entries = {
		{ "etc", DIR, "" },			// not a regular file
		{ "etc/firmware", DIR, "" },
		{ "etc/firmware/a.bin", REG, "AAAA" },
		{ "etc/fir", REG, "short" },		// shorter than the prefix
	};

	for (bool crc : { false, true })
		for (bool upper : { false, true }) {
			SCOPED_TRACE(std::to_string(crc) + std::to_string(upper));
			Bytes a = newc(entries, crc, upper);
			struct {
				const char *prefix;
				const char *want;
				const char *name;
			} cases[] = {
				{ "etc/firmware/", "AAAA", "a.bin" },
				{ "etc/firmware", "AAAA", "/a.bin" },	// the directory is passed over
				{ "etc", "AAAA", "/firmware/a.bin" },
				{ "etc/fir", "AAAA", "mware/a.bin" },	// first match wins
				{ "", "AAAA", "etc/firmware/a.bi" },	// cut to 17
				{ "etc/firmware/b", "<none>", "" },
				{ "etc/firmware/a.bin.", "<none>", "" },
			};
			for (auto &c : cases) {
				cpio_data cd = find_cpio_data(c.prefix, a.data(), a.size(), nullptr);
				EXPECT_EQ(contents(cd), c.want) << c.prefix;
				EXPECT_STREQ(cd.name, c.name) << c.prefix;
			}
		}
}

TEST(FindCpioData, NamesBeyondThePrefixAreLimitedTo17Characters)
{
	struct {
		std::string rest;
		std::string kept;
		bool warned;
	} cases[] = {
		{ "0123456789abcdef", "0123456789abcdef", false },		// 16
		{ "0123456789abcdefg", "0123456789abcdefg", true },		// 17: kept whole
		{ "0123456789abcdefgh", "0123456789abcdefg", true },	// 18: cut
		{ "0123456789abcdefghijklmnop", "0123456789abcdefg", true },
	};
	for (auto &c : cases) {
		std::string full = "lib/fw/" + c.rest;
		Bytes a = newc({ { full, REG, "x" } });
		klog::clear();
		cpio_data cd = find_cpio_data("lib/fw/", a.data(), a.size(), nullptr);
		EXPECT_EQ(contents(cd), "x");
		EXPECT_EQ(std::string(cd.name), c.kept);
		if (c.warned)
			EXPECT_EQ(klog::text, "File " + full + " exceeding MAX_CPIO_FILE_NAME [18]\n");
		else
			EXPECT_EQ(klog::text, "");
	}
}

TEST(FindCpioData, PaddingBetweenArchives)
{
	Bytes a = newc({ { "first", REG, "1" } });
	a.insert(a.end(), 64, 0);
	Bytes b = newc({ { "second", REG, "22" } });
	a.insert(a.end(), b.begin(), b.end());

	long next = 0;
	cpio_data cd = find_cpio_data("second", a.data(), a.size(), &next);
	EXPECT_EQ(contents(cd), "22");
	EXPECT_EQ(next, (long)(a.size() - newc({}).size()));
}

TEST(FindCpioData, DamagedArchivesGiveNothing)
{
	Bytes a = newc({ { "aaaa", REG, "0123456789" }, { "target", REG, "found" } });

	// Every truncation: the target is found only when the archive still
	// holds it whole, and nothing is read past the end.
	long full_next = 0;
	ASSERT_NE(find_cpio_data("target", a.data(), a.size(), &full_next).data, nullptr);
	for (size_t keep = 0; keep < a.size(); keep++) {
		Bytes cut(a.begin(), a.begin() + keep);
		cpio_data cd = find_cpio_data("target", cut.data(), cut.size(), nullptr);
		if ((long)keep >= full_next)
			EXPECT_EQ(contents(cd), "found") << keep;
		else
			EXPECT_EQ(cd.data, nullptr) << keep;
	}

	struct {
		const char *what;
		size_t at;
		unsigned char c;
	} damage[] = {
		{ "magic", 5, '3' },
		{ "a digit that is not hexadecimal", 6 + 8 * 6, 'g' },	// the first file size
		{ "a file size past the end", 6 + 8 * 6, 'f' },
	};
	for (auto &d : damage) {
		Bytes b = a;
		b[d.at] = d.c;
		EXPECT_EQ(find_cpio_data("target", b.data(), b.size(), nullptr).data, nullptr) << d.what;
	}
}

// A name missing its NUL is bounded by its recorded size: nothing beyond
// the entry is read or copied.
TEST(FindCpioData, NameWithoutItsTerminator)
{
	Bytes a = newc({ { "fw/abcdefghijklmnopqrstuvwxyz", REG, "" } });
	// Overwrite the NUL and the padding after the name with letters.
	size_t nul = 110 + strlen("fw/abcdefghijklmnopqrstuvwxyz");
	a[nul] = 'Z';
	Bytes exact(a.begin(), a.begin() + nul + 1);
	// The archive ends with the name: no trailer, no body.
	exact.push_back('Y');
	exact.push_back('Y');
	klog::clear();
	cpio_data cd = find_cpio_data("fw/", exact.data(), exact.size(), nullptr);
	ASSERT_NE(cd.data, nullptr);
	EXPECT_EQ(std::string(cd.name), "abcdefghijklmnopq");
	EXPECT_EQ(klog::text,
		  "File fw/abcdefghijklmnopqrstuvwxyzZ exceeding MAX_CPIO_FILE_NAME [18]\n");
}

} // namespace
