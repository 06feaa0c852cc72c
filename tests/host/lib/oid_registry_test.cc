// The object identifier registry: every entry found from its encoding
// (written here from its dotted value, independently of the tables) and
// printed back; unknown and empty encodings; the dotted printer's broken
// encodings and short buffers.
#include <gtest/gtest.h>

#include <tarel/errno.h>
#include <tarel/oid_registry.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const char *const registry[OID__NR] = {
	"1.2.840.10040.4.3", "1.2.840.10040.4.1", "1.2.840.10045.4.1", "1.2.840.10045.2.1",
	"1.2.840.113549.1.1.1", "1.2.840.113549.1.1.2", "1.2.840.113549.1.1.3",
	"1.2.840.113549.1.1.4", "1.2.840.113549.1.1.5", "1.2.840.113549.1.1.11",
	"1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13", "1.2.840.113549.1.1.14",
	"1.2.840.113549.1.7.1", "1.2.840.113549.1.7.2", "1.2.840.113549.1.9.1",
	"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.5",
	"1.2.840.113549.1.9.15", "1.2.840.113549.1.9.16.2.11", "1.2.840.113549.2.2",
	"1.2.840.113549.2.4", "1.2.840.113549.2.5", "1.3.6.1.4.1.311.2.1.4",
	"1.3.6.1.4.1.311.2.1.11", "1.3.6.1.4.1.311.2.1.12", "1.3.6.1.4.1.311.2.1.15",
	"1.3.6.1.4.1.311.2.1.21", "1.3.6.1.4.1.311.16.4", "1.3.6.1.5.5.7.1.1", "1.3.14.3.2.26",
	"2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3",
	"2.16.840.1.101.3.4.2.4", "2.5.4.3", "2.5.4.4", "2.5.4.6", "2.5.4.7", "2.5.4.8",
	"2.5.4.10", "2.5.4.11", "2.5.4.12", "2.5.4.13", "2.5.4.41", "2.5.4.42", "2.5.4.43",
	"2.5.4.44", "2.5.29.14", "2.5.29.15", "2.5.29.17", "2.5.29.18", "2.5.29.19", "2.5.29.31",
	"2.5.29.32", "2.5.29.35", "2.5.29.37",
};

Bytes encode(const std::string &dotted)
{
	std::vector<unsigned long> arcs;
	size_t pos = 0;
	while (pos <= dotted.size()) {
		size_t dot = dotted.find('.', pos);
		if (dot == std::string::npos)
			dot = dotted.size();
		arcs.push_back(std::stoul(dotted.substr(pos, dot - pos)));
		pos = dot + 1;
	}
	Bytes out = { (unsigned char)(arcs[0] * 40 + arcs[1]) };
	for (size_t i = 2; i < arcs.size(); i++) {
		Bytes chunk;
		unsigned long a = arcs[i];
		chunk.push_back(a & 0x7f);
		while (a >>= 7)
			chunk.push_back(0x80 | (a & 0x7f));
		out.insert(out.end(), chunk.rbegin(), chunk.rend());
	}
	return out;
}

TEST(OidRegistry, EveryEntryFoundAndPrinted)
{
	for (int i = 0; i < OID__NR; i++) {
		SCOPED_TRACE(registry[i]);
		Bytes e = encode(registry[i]);
		EXPECT_EQ(look_up_OID(e.data(), e.size()), (enum OID)i);
		char buf[64];
		EXPECT_EQ(sprint_OID((enum OID)i, buf, sizeof(buf)), (int)strlen(registry[i]));
		EXPECT_STREQ(buf, registry[i]);
	}
}

TEST(OidRegistry, LookUpEdges)
{
	const Bytes common_name = { 0x55, 0x04, 0x03 };
	EXPECT_EQ(look_up_OID(common_name.data(), common_name.size()), OID_commonName);
	EXPECT_EQ(OID_commonName, 36);
	const Bytes unknown = { 0x55, 0x04, 0x05 };
	EXPECT_EQ(look_up_OID(unknown.data(), unknown.size()), OID__NR);
	EXPECT_EQ(look_up_OID(nullptr, 0), OID__NR);
	// A longer encoding that starts with a registered one.
	Bytes longer = encode("2.5.4.3.1");
	EXPECT_EQ(look_up_OID(longer.data(), longer.size()), OID__NR);
}

TEST(OidRegistry, PrintEdges)
{
	char buf[64];
	const Bytes rsadsi = { 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d };
	EXPECT_EQ(sprint_oid(rsadsi.data(), rsadsi.size(), buf, sizeof(buf)), 14);
	EXPECT_STREQ(buf, "1.2.840.113549");

	const Bytes cut = { 0x2a, 0x86 };
	EXPECT_EQ(sprint_oid(cut.data(), cut.size(), buf, sizeof(buf)), -EBADMSG);
	EXPECT_STREQ(buf, "1.2(bad)");

	EXPECT_EQ(sprint_oid(nullptr, 0, buf, sizeof(buf)), -EBADMSG);
	EXPECT_STREQ(buf, "(bad)");

	EXPECT_EQ(sprint_oid(rsadsi.data(), rsadsi.size(), buf, 14), -ENOBUFS);
	EXPECT_EQ(-ENOBUFS, -105);
	EXPECT_EQ(sprint_oid(rsadsi.data(), rsadsi.size(), buf, 15), 14);
	EXPECT_EQ(sprint_oid(rsadsi.data(), rsadsi.size(), buf, 3), -ENOBUFS);
}

} // namespace
