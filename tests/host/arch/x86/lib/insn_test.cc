// The instruction decoder against the assembler: every instruction of the
// fixtures (insn_fixture_64.S, insn_fixture_32.S: every one-byte row, the
// two- and three-byte maps, group members, prefixes, REX, VEX, EVEX and a
// 32-bit part) is assembled and listed by objdump at test time, and each
// must decode to objdump's length, displacement and immediates from an
// exact-size buffer; every truncation must leave the immediate step
// undone.  The built image's text must decode to objdump's lengths too.  Where the decoder's rules and binutils differ (a fifth distinct
// prefix), the decoder's own cases below decide.
#include <climits>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <asm/insn.h>

namespace {

struct Listed {
	std::vector<unsigned char> bytes;
	std::string text;
};

std::string fixture_dir()
{
	std::string f = __FILE__;
	return f.substr(0, f.rfind('/'));
}

// Assembles a fixture and lists it with objdump, one instruction a line.
std::vector<Listed> assemble(const std::string &name, bool x86_64)
{
	std::string obj = "/tmp/insn_fixture_" + std::to_string(getpid()) + (x86_64 ? "_64.o" : "_32.o");
	std::string cmd = std::string("as ") + (x86_64 ? "--64" : "--32") + " -o " + obj + " " +
			  fixture_dir() + "/" + name + " 2>&1 && objdump -d --insn-width=16 " +
			  (x86_64 ? "" : "-M i386 ") + obj;
	std::vector<Listed> out;
	FILE *p = popen(cmd.c_str(), "r");
	if (!p)
		return out;
	char line[512];
	std::regex row(R"(^\s*[0-9a-f]+:\t((?:[0-9a-f]{2} )+)\s*\t(.*)$)");
	while (fgets(line, sizeof(line), p)) {
		std::string s(line);
		if (!s.empty() && s.back() == '\n')
			s.pop_back();
		std::smatch m;
		if (!std::regex_match(s, m, row))
			continue;
		Listed l;
		std::string hex = m[1];
		for (size_t i = 0; i + 1 < hex.size(); i += 3)
			l.bytes.push_back((unsigned char)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
		l.text = m[2];
		out.push_back(l);
	}
	pclose(p);
	unlink(obj.c_str());
	return out;
}

// Decodes from a heap block of exactly n bytes.
void decode(struct insn *insn, const std::vector<unsigned char> &bytes, size_t n, bool x86_64,
	    std::unique_ptr<unsigned char[]> &keep)
{
	keep.reset(new unsigned char[n ? n : 1]);
	memcpy(keep.get(), bytes.data(), n);
	insn_init(insn, keep.get(), (int)n, x86_64);
	insn_get_length(insn);
}

long long sext(long long v, int bytes)
{
	int shift = 64 - 8 * bytes;
	return (long long)((unsigned long long)v << shift) >> shift;
}

void check_listing(const char *fixture, bool x86_64)
{
	std::vector<Listed> listed = assemble(fixture, x86_64);
	ASSERT_GT(listed.size(), 20U) << "as/objdump produced no listing for " << fixture;
	std::regex imm(R"(\$(-?0x[0-9a-f]+))"), disp(R"((-?0x[0-9a-f]+)\()");
	for (const Listed &l : listed) {
		if (l.text.find("(bad)") != std::string::npos)
			continue;
		// Five distinct prefixes: the decoder's rule differs on purpose.
		if (l.bytes.size() >= 6 && l.text.find("cs ds") != std::string::npos)
			continue;
		struct insn insn;
		std::unique_ptr<unsigned char[]> buf;
		decode(&insn, l.bytes, l.bytes.size(), x86_64, buf);
		ASSERT_TRUE(insn.immediate.got) << l.text;
		ASSERT_EQ(insn.length, l.bytes.size()) << l.text;

		std::smatch m;
		std::string text = l.text;
		// EVEX scales a one-byte displacement by the operand size.
		bool compressed = insn.vex_prefix.nbytes == 4 && insn.displacement.nbytes == 1;
		if (std::regex_search(text, m, disp) && insn.displacement.nbytes && !compressed &&
		    text.find("movabs") == std::string::npos) {
			long long want = strtoll(m[1].str().c_str(), nullptr, 16);
			EXPECT_EQ(sext(insn.displacement.value, insn.displacement.nbytes),
				  sext(want, insn.displacement.nbytes))
				<< l.text;
		}
		// One immediate shown and one decoded (ENTER and far pointers
		// have two).
		auto first = std::sregex_iterator(text.begin(), text.end(), imm);
		if (std::distance(first, std::sregex_iterator()) == 1 && insn.immediate.nbytes &&
		    !insn.immediate2.nbytes) {
			std::string v = (*first)[1].str();
			long long want = v[0] == '-' ? strtoll(v.c_str(), nullptr, 16)
						     : (long long)strtoull(v.c_str(), nullptr, 16);
			EXPECT_EQ(sext(insn.immediate.value, insn.immediate.nbytes),
				  sext(want, insn.immediate.nbytes))
				<< l.text;
		}
		if (text.find("movabs") != std::string::npos && text.find('$') == std::string::npos) {
			unsigned long long off = (unsigned long long)(u32)insn.moffset1.value |
						 (unsigned long long)(u32)insn.moffset2.value << 32;
			EXPECT_EQ(off, 0x1122334455667788ULL) << l.text;
		}

		// Every cut leaves the immediate undone and no length.
		for (size_t n = 0; n < l.bytes.size(); n++) {
			decode(&insn, l.bytes, n, x86_64, buf);
			ASSERT_FALSE(insn.immediate.got) << l.text << " cut to " << n;
			ASSERT_EQ(insn.length, 0) << l.text << " cut to " << n;
		}
	}
}

TEST(Insn, Fixture64MatchesTheAssembler)
{
	check_listing("insn_fixture_64.S", true);
}

TEST(Insn, Fixture32MatchesTheAssembler)
{
	check_listing("insn_fixture_32.S", false);
}

#ifdef TAREL_TEST_IMAGE
// Every instruction of the built image's text, as objdump lists it, gets
// objdump's length from the decoder.
TEST(Insn, ImageTextMatchesTheDisassembler)
{
	std::string cmd = std::string("objdump -d --insn-width=16 ") + TAREL_TEST_IMAGE + " 2>/dev/null";
	FILE *p = popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	char line[1024];
	size_t checked = 0;
	while (fgets(line, sizeof(line), p)) {
		// "  <address>:\t<hex bytes>\t<text>"
		char *tab1 = strchr(line, '\t');
		if (!tab1 || tab1 == line || tab1[-1] != ':')
			continue;
		char *tab2 = strchr(tab1 + 1, '\t');
		std::vector<unsigned char> bytes;
		for (char *q = tab1 + 1; *q && q != tab2 && *q != '\n';) {
			if (*q == ' ') {
				q++;
				continue;
			}
			bytes.push_back((unsigned char)strtoul(std::string(q, 2).c_str(), nullptr, 16));
			q += 2;
		}
		if (bytes.empty() || !tab2)
			continue;
		struct insn insn;
		std::unique_ptr<unsigned char[]> buf;
		decode(&insn, bytes, bytes.size(), true, buf);
		ASSERT_EQ(insn.length, bytes.size()) << line;
		checked++;
	}
	pclose(p);
	EXPECT_GT(checked, 10000U);
}
#endif

struct Decoded {
	struct insn insn;
	std::unique_ptr<unsigned char[]> buf;
	Decoded(std::vector<unsigned char> bytes, bool x86_64 = true)
	{
		decode(&insn, bytes, bytes.size(), x86_64, buf);
	}
};

TEST(Insn, DocumentedCases)
{
	Decoded rep({ 0x66, 0x66, 0x90 });
	EXPECT_EQ(rep.insn.prefixes.nbytes, 2);
	EXPECT_EQ(rep.insn.prefixes.bytes[0], 0x66);
	EXPECT_EQ(rep.insn.prefixes.bytes[1], 0);
	EXPECT_EQ(rep.insn.length, 3);

	// The fifth distinct prefix is the opcode byte.
	Decoded five({ 0x66, 0x67, 0xf2, 0x2e, 0x3e, 0x90 });
	EXPECT_EQ(five.insn.prefixes.nbytes, 4);
	EXPECT_EQ(five.insn.opcode.bytes[0], 0x3e);
	EXPECT_EQ(five.insn.length, 5);

	// F3 66 0F 10: the last prefix is 66.
	Decoded last({ 0xf3, 0x66, 0x0f, 0x10, 0xc1 });
	EXPECT_EQ(last.insn.prefixes.bytes[3], 0x66);
	EXPECT_EQ(last.insn.prefixes.bytes[0], 0xf3);
	EXPECT_EQ(insn_last_prefix_id(&last.insn), 1);
	EXPECT_EQ(last.insn.length, 5);

	Decoded movabs({ 0x48, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8 });
	EXPECT_EQ(movabs.insn.opnd_bytes, 8);
	EXPECT_EQ(movabs.insn.immediate1.nbytes, 4);
	EXPECT_EQ(movabs.insn.immediate2.nbytes, 4);
	EXPECT_EQ((u32)movabs.insn.immediate2.value, 0x08070605U);
	EXPECT_EQ(movabs.insn.length, 10);

	// C5 in 32-bit mode with a ModRM-like second byte is LDS.
	Decoded lds({ 0xc5, 0x06 }, false);
	EXPECT_EQ(lds.insn.vex_prefix.nbytes, 0);
	EXPECT_EQ(lds.insn.opcode.bytes[0], 0xc5);
	EXPECT_EQ(lds.insn.modrm.nbytes, 1);
	EXPECT_EQ(lds.insn.length, 2); // (%esi): no displacement

	Decoded moffs({ 0xa0, 1, 2, 3, 4, 5, 6, 7, 8 });
	EXPECT_EQ(moffs.insn.length, 9);
	Decoded moffs32({ 0x67, 0xa0, 1, 2, 3, 4 });
	EXPECT_EQ(moffs32.insn.addr_bytes, 4);
	EXPECT_EQ(moffs32.insn.length, 6);

	Decoded ud2({ 0x0f, 0x0b });
	EXPECT_EQ(ud2.insn.modrm.nbytes, 0);
	EXPECT_EQ(ud2.insn.length, 2);

	Decoded lea({ 0x8d, 0x05, 0x78, 0x56, 0x34, 0x12 });
	EXPECT_EQ(insn_rip_relative(&lea.insn), 1);
	EXPECT_EQ(lea.insn.displacement.value, 0x12345678);
	Decoded lea32({ 0x8d, 0x05, 0x78, 0x56, 0x34, 0x12 }, false);
	EXPECT_EQ(insn_rip_relative(&lea32.insn), 0);
}

// Steps in any order: each runs the ones before it, and once only.
TEST(Insn, StepsRunTheirPredecessors)
{
	unsigned char b[] = { 0x48, 0x81, 0x84, 0x88, 0x10, 0, 0, 0, 0x44, 0x33, 0x22, 0x11 };
	struct insn insn;
	insn_init(&insn, b, sizeof(b), 1);
	insn_get_immediate(&insn);
	EXPECT_TRUE(insn.prefixes.got && insn.opcode.got && insn.modrm.got && insn.sib.got &&
		    insn.displacement.got);
	EXPECT_EQ(insn.sib.value, 0x88);
	EXPECT_EQ(insn.displacement.value, 0x10);
	EXPECT_EQ(insn.immediate.value, 0x11223344);
	insn_get_length(&insn);
	EXPECT_EQ(insn.length, 12);

	// Past 15 bytes nothing is read, whatever the buffer says.
	unsigned char long_insn[20];
	memset(long_insn, 0x66, sizeof(long_insn));
	insn_init(&insn, long_insn, sizeof(long_insn), 1);
	insn_get_length(&insn);
	EXPECT_FALSE(insn.immediate.got);
	EXPECT_EQ(insn.end_kaddr - insn.kaddr, MAX_INSN_SIZE);
}

TEST(Insn, AttributesOfEscapesGroupsAndVex)
{
	// Group 3: TEST takes an immediate, NOT does not.
	Decoded test({ 0xf6, 0x00, 0x12 });
	EXPECT_EQ(test.insn.length, 3);
	Decoded notb({ 0xf6, 0x10 });
	EXPECT_EQ(notb.insn.length, 2);
	// A VEX prefix on an opcode that is not VEX-valid: attribute 0.
	Decoded bad({ 0xc5, 0xf8, 0x05 });
	EXPECT_EQ(bad.insn.attr, 0U);
	// PUSH is forced to 64 bits.
	Decoded push({ 0xff, 0x30 });
	EXPECT_EQ(push.insn.opnd_bytes, 8);
	EXPECT_EQ(inat_get_last_prefix_id(0xf2), 3);
	EXPECT_EQ(inat_get_last_prefix_id(0xf0), 0);
	EXPECT_TRUE(inat_has_modrm(inat_get_avx_attribute(0xef, 1, 1))); // VPXOR
	EXPECT_EQ(inat_get_avx_attribute(0xef, 32, 1), 0U);
}

} // namespace
