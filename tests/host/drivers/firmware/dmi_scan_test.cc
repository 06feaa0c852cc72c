// The SMBIOS scan over a fake BIOS area: entry points, version fix-ups,
// the structures kept, the machine description, dates, memory devices
// and quirk matching.  The scan keeps its findings for the whole run, so
// each machine is scanned in a child process that reports what differed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <tarel/dmi.h>
#include <tarel/errno.h>

#include "../../lib/klog_capture.h"
#include "../acpi/fake_firmware.h"

extern "C" void *memremap(unsigned long long offset, size_t size, unsigned long flags)
{
	return fw::mem.at(offset);
}

extern "C" void memunmap(void *addr)
{
}

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned long kEntry = 0xf5b00;
constexpr unsigned long kTable = 0x210000;

// One structure: type, handle, the formatted area after the 4-byte
// header, then the strings (none: the two terminating NULs).
Bytes structure(unsigned char type, const Bytes &formatted, const std::vector<std::string> &strings = {},
		unsigned short handle = 0x100)
{
	Bytes s = { type, (unsigned char)(4 + formatted.size()), (unsigned char)handle, (unsigned char)(handle >> 8) };
	s.insert(s.end(), formatted.begin(), formatted.end());
	for (auto &str : strings) {
		s.insert(s.end(), str.begin(), str.end());
		s.push_back(0);
	}
	if (strings.empty())
		s.push_back(0);
	s.push_back(0);
	return s;
}

Bytes bios(const char *version, const char *date)
{
	// vendor 1, version 2, start segment, release date 3, ROM size.
	return structure(0, { 1, 2, 0, 0xe8, 3, 0 }, { "SeaBIOS", version, date });
}

Bytes system_info(const char *vendor, const char *product, const Bytes &uuid = Bytes(16, 0x5a))
{
	Bytes f = { 1, 2, 0, 0 }; // vendor, product, version (none), serial (none)
	f.insert(f.end(), uuid.begin(), uuid.end());
	f.push_back(6); // wake-up type
	return structure(1, f, { vendor, product });
}

Bytes board(const char *vendor, const char *name)
{
	return structure(2, { 1, 2, 0, 0, 0 }, { vendor, name });
}

Bytes end_of_table()
{
	return structure(127, {});
}

// A memory device (type 17) of the given area length with its size word
// and, for long areas, the extended size.
Bytes memory_device(unsigned short handle, unsigned short size, unsigned char area, unsigned extended = 0)
{
	Bytes f(area - 4, 0);
	memcpy(&f[0xc - 4], &size, 2);
	if (area > 0x11) {
		f[0x10 - 4] = 1; // device locator
		f[0x11 - 4] = 2; // bank locator
	}
	if (area >= 0x20)
		memcpy(&f[0x1c - 4], &extended, 4);
	return structure(17, f, { "DIMM 0", "BANK 0" }, handle);
}

Bytes concat(const std::vector<Bytes> &parts)
{
	Bytes all;
	for (auto &p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// The table at kTable and a 32-bit entry point at kEntry.
void entry32(const Bytes &table, unsigned char major, unsigned char minor, unsigned short count,
	     bool with_sm = true)
{
	memcpy(fw::mem.at(kTable), table.data(), table.size());
	unsigned char *e = fw::mem.at(kEntry);
	if (with_sm) {
		memcpy(e, "_SM_", 4);
		e[5] = 0x1f;
		e[6] = major;
		e[7] = minor;
	}
	unsigned char *d = e + 16;
	memcpy(d, "_DMI_", 5);
	unsigned short len = (unsigned short)table.size();
	unsigned addr = kTable;
	memcpy(d + 6, &len, 2);
	memcpy(d + 8, &addr, 4);
	memcpy(d + 12, &count, 2);
	d[14] = (unsigned char)((major << 4) | minor);
	d[5] = (unsigned char)(0 - fw::sum(d, 15));
	if (with_sm)
		e[4] = (unsigned char)(0 - fw::sum(e, 0x1f));
}

void entry64(const Bytes &table, bool bad = false)
{
	memcpy(fw::mem.at(kTable), table.data(), table.size());
	unsigned char *e = fw::mem.at(kEntry);
	memcpy(e, "_SM3_", 5);
	e[6] = 0x18;
	e[7] = 3;
	e[8] = 0;
	e[9] = 1;
	unsigned max = (unsigned)table.size() + 64;
	unsigned long long addr = kTable;
	memcpy(e + 12, &max, 4);
	memcpy(e + 16, &addr, 8);
	e[5] = (unsigned char)(0 - fw::sum(e, 0x18) + (bad ? 1 : 0));
}

// Runs layout, the scan and check in a child; "" when every check held.
std::string scanned(const std::function<void()> &layout, const std::function<std::string()> &check)
{
	int fds[2];
	if (pipe(fds))
		return "pipe failed";
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		fw::mem.reset();
		klog::clear();
		layout();
		dmi_scan_machine();
		dmi_memdev_walk();
		std::string r = check();
		(void)!write(fds[1], r.data(), r.size());
		_exit(0);
	}
	close(fds[1]);
	std::string out;
	char buf[512];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		out.append(buf, n);
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status))
		out += "child died";
	return out;
}

std::string expect_str(const char *what, const char *got, const char *want)
{
	if ((!got && !want) || (got && want && !strcmp(got, want)))
		return "";
	return std::string(what) + ": got " + (got ? std::string("\"") + got + "\"" : "null") + ", want " +
	       (want ? std::string("\"") + want + "\"" : "null") + "\n";
}

std::string expect_line(const char *line)
{
	if (klog::text.find(std::string(line) + "\n") != std::string::npos)
		return "";
	return std::string("no line \"") + line + "\" in:\n" + klog::text;
}

template <typename T>
std::string expect_eq(const char *what, T got, T want)
{
	if (got == want)
		return "";
	return std::string(what) + ": got " + std::to_string(got) + ", want " + std::to_string(want) + "\n";
}

Bytes uuid_0_to_15()
{
	Bytes u;
	for (int i = 0; i < 16; i++)
		u.push_back((unsigned char)i);
	return u;
}

TEST(DmiScan, ThePinnedMachineWithItsOptions)
{
	EXPECT_EQ(scanned(
			  [] {
				  entry32(concat({ bios("1.2", "01/05/09"), system_info("Acme", "Widget"),
						   board("Acme", "Board7"), end_of_table() }),
					  2, 8, 4);
			  },
			  [] {
				  return expect_line("SMBIOS 2.8 present.") +
					 expect_line("DMI: Acme Widget/Board7, BIOS 1.2 01/05/09") +
					 expect_eq("year", dmi_get_bios_year(), 2009) +
					 expect_eq("available", dmi_available, 1) +
					 expect_str("board vendor", dmi_get_system_info(DMI_BOARD_VENDOR), "Acme") +
					 expect_str("serial (empty)", dmi_get_system_info(DMI_PRODUCT_SERIAL), "") +
					 expect_str("sku (absent)", dmi_get_system_info(DMI_PRODUCT_SKU), nullptr);
			  }),
		  "");
	// Without a board structure the description has no slash part.
	EXPECT_EQ(scanned([] { entry32(concat({ bios("1.2", "01/05/09"), system_info("Acme", "Widget") }), 2, 8, 2); },
			  [] { return expect_line("DMI: Acme Widget, BIOS 1.2 01/05/09"); }),
		  "");
}

TEST(DmiScan, VersionFixupsDecideTheUuidByteOrder)
{
	struct {
		unsigned char major, minor;
		const char *uuid;
		const char *line;
	} cases[] = {
		{ 2, 51, "03020100-0504-0706-0809-0a0b0c0d0e0f", "SMBIOS 2.6 present." },
		{ 2, 5, "00010203-0405-0607-0809-0a0b0c0d0e0f", "SMBIOS 2.5 present." },
		{ 2, 31, "00010203-0405-0607-0809-0a0b0c0d0e0f", "SMBIOS 2.3 present." },
		{ 3, 0, "03020100-0504-0706-0809-0a0b0c0d0e0f", "SMBIOS 3.0 present." },
	};
	for (auto &c : cases) {
		EXPECT_EQ(scanned([&] { entry32(system_info("V", "P", uuid_0_to_15()), c.major, c.minor, 1); },
				  [&] {
					  return expect_line(c.line) +
						 expect_str("uuid", dmi_get_system_info(DMI_PRODUCT_UUID), c.uuid);
				  }),
			  "")
			<< (int)c.major << "." << (int)c.minor;
	}
	for (unsigned char fill : { 0x00, 0xff }) {
		EXPECT_EQ(scanned([&] { entry32(system_info("V", "P", Bytes(16, fill)), 2, 8, 1); },
				  [] { return expect_str("uuid", dmi_get_system_info(DMI_PRODUCT_UUID), nullptr); }),
			  "")
			<< (int)fill;
	}
}

TEST(DmiScan, Dates)
{
	struct {
		const char *date;
		int year, month, day, bios_year;
	} cases[] = {
		{ "01/05/96", 1996, 1, 5, 1996 },
		{ "01/05/09", 2009, 1, 5, 2009 },
		{ "13/05/2010", 2010, 0, 0, 2010 },
		{ "12/31/1995", 1995, 12, 31, 1995 },
		{ "20090105", 0, 0, 0, -ERANGE },
	};
	for (auto &c : cases) {
		EXPECT_EQ(scanned([&] { entry32(bios("1", c.date), 2, 8, 1); },
				  [&] {
					  int y = -1, m = -1, d = -1;
					  bool exists = dmi_get_date(DMI_BIOS_DATE, &y, &m, &d);
					  return expect_eq("exists", exists, true) + expect_eq("year", y, c.year) +
						 expect_eq("month", m, c.month) + expect_eq("day", d, c.day) +
						 expect_eq("bios year", dmi_get_bios_year(), c.bios_year);
				  }),
			  "")
			<< c.date;
	}
	EXPECT_EQ(scanned([] { entry32(system_info("V", "P"), 2, 8, 1); },
			  [] {
				  int y = -1;
				  std::string r = expect_eq("exists", dmi_get_date(DMI_BIOS_DATE, &y, nullptr, nullptr), false);
				  return r + expect_eq("year", y, 0) + expect_eq("bios year", dmi_get_bios_year(), -ENODATA);
			  }),
		  "");
}

TEST(DmiScan, TheEndOfTableStopsOnlyAnUncountedWalk)
{
	auto table = concat({ system_info("V", "P"), end_of_table(), bios("after", "01/01/10") });
	EXPECT_EQ(scanned([&] { entry64(table); },
			  [] {
				  return expect_line("SMBIOS 3.0.1 present.") +
					 expect_str("bios", dmi_get_system_info(DMI_BIOS_VERSION), nullptr);
			  }),
		  "");
	EXPECT_EQ(scanned([&] { entry32(table, 2, 8, 3); },
			  [] { return expect_str("bios", dmi_get_system_info(DMI_BIOS_VERSION), "after"); }),
		  "");
	// A 64-bit entry point with a bad checksum is passed over for the
	// 32-bit one.
	EXPECT_EQ(scanned(
			  [&] {
				  entry32(table, 2, 7, 3);
				  memcpy(fw::mem.at(0xf0000), fw::mem.at(kEntry), 32);
				  memset(fw::mem.at(kEntry), 0, 32);
				  entry64(table, true);
				  memcpy(fw::mem.at(0xf0100), fw::mem.at(kEntry), 32);
				  memset(fw::mem.at(kEntry), 0, 32);
				  memcpy(fw::mem.at(kEntry), fw::mem.at(0xf0000), 32);
				  memset(fw::mem.at(0xf0000), 0, 32);
			  },
			  [] { return expect_line("SMBIOS 2.7 present."); }),
		  "");
}

TEST(DmiScan, OddBytesAreShownEscaped)
{
	EXPECT_EQ(scanned([] { entry32(concat({ bios("1", "2"), system_info("Ac\001me", "W\177") }), 2, 8, 2); },
			  [] { return expect_line("DMI: Ac\\x01me W\\x7f, BIOS 1 2"); }),
		  "");
}

TEST(DmiScan, NothingThereAndLegacyTables)
{
	EXPECT_EQ(scanned([] {}, [] { return expect_line("DMI not present or invalid.") + expect_eq("available", dmi_available, 0) +
						     expect_eq("walk", dmi_walk([](const struct dmi_header *, void *) {}, nullptr), -ENXIO); }),
		  "");
	EXPECT_EQ(scanned([] { entry32(bios("1", "2"), 2, 1, 1, false); },
			  [] { return expect_line("Legacy DMI 2.1 present."); }),
		  "");
}

TEST(DmiScan, OnboardDevicesAndOemStrings)
{
	// Type 10: (type | enabled bit, string) pairs; the same video device
	// twice, one disabled sound device.
	auto onboard = structure(10, { 0x83, 1, 0x83, 1, 0x07, 2 }, { "Video", "Sound" });
	auto oem = structure(11, { 2 }, { "first", "second" });
	EXPECT_EQ(scanned([&] { entry32(concat({ onboard, oem }), 2, 8, 2); },
			  [] {
				  std::string r;
				  const struct dmi_device *d = dmi_find_device(DMI_DEV_TYPE_VIDEO, "Video", nullptr);
				  r += expect_eq("video found", d != nullptr, true);
				  if (d)
					  r += expect_eq("video twice", dmi_find_device(DMI_DEV_TYPE_VIDEO, "Video", d) != nullptr,
							 false);
				  r += expect_eq("sound", dmi_find_device(DMI_DEV_TYPE_SOUND, nullptr, nullptr) != nullptr, false);
				  r += expect_eq("oem", dmi_find_device(DMI_DEV_TYPE_OEM_STRING, "second", nullptr) != nullptr, true);
				  static const struct dmi_system_id oem_row[] = {
					  { nullptr, "oem", { DMI_MATCH(DMI_OEM_STRING, "first") }, nullptr },
					  {},
				  };
				  r += expect_eq("oem row", dmi_check_system(oem_row), 1);
				  return r;
			  }),
		  "");
}

int g_callbacks;
int count_and_stop(const struct dmi_system_id *d)
{
	g_callbacks++;
	return d->driver_data != nullptr;
}

TEST(DmiScan, Matching)
{
	EXPECT_EQ(scanned([] { entry32(system_info("Vendor", "XABCY"), 2, 8, 1); },
			  [] {
				  static int stop;
				  static const struct dmi_system_id rows[] = {
					  { count_and_stop, "substring", { DMI_MATCH(DMI_PRODUCT_NAME, "ABC") }, nullptr },
					  { count_and_stop, "exact", { DMI_EXACT_MATCH(DMI_PRODUCT_NAME, "ABC") }, nullptr },
					  { count_and_stop, "exact whole", { DMI_EXACT_MATCH(DMI_PRODUCT_NAME, "XABCY") }, &stop },
					  { count_and_stop, "after the stop", { DMI_MATCH(DMI_SYS_VENDOR, "Vend") }, nullptr },
					  {},
				  };
				  static const struct dmi_system_id absent[] = {
					  { nullptr, "board", { DMI_MATCH(DMI_BOARD_NAME, "") }, nullptr },
					  {},
				  };
				  std::string r = expect_eq("matched", dmi_check_system(rows), 2);
				  r += expect_eq("callbacks", g_callbacks, 2);
				  r += expect_str("first", dmi_first_match(rows)->ident, "substring");
				  r += expect_eq("absent field", dmi_check_system(absent), 0);
				  r += expect_eq("dmi_match", dmi_match(DMI_PRODUCT_NAME, "XABCY"), true);
				  r += expect_eq("dmi_match part", dmi_match(DMI_PRODUCT_NAME, "ABC"), false);
				  r += expect_eq("dmi_match both null", dmi_match(DMI_BOARD_NAME, nullptr), true);
				  r += expect_eq("in vendors", dmi_name_in_vendors("endo"), true);
				  return r;
			  }),
		  "");
}

TEST(DmiScan, MemoryDeviceSizes)
{
	EXPECT_EQ(scanned(
			  [] {
				  entry32(concat({ memory_device(1, 0x8004, 0x15), memory_device(2, 0x0004, 0x15),
						   memory_device(3, 0x7fff, 34, 65536), memory_device(4, 0x7fff, 0x15),
						   memory_device(5, 0, 0x15), memory_device(6, 0xffff, 0x15),
						   memory_device(7, 4, 0x11) }),
					  2, 8, 7);
			  },
			  [] {
				  const char *bank = nullptr, *device = nullptr;
				  dmi_memdev_name(3, &bank, &device);
				  return expect_eq("0x8004", dmi_memdev_size(1), 4096ULL) +
					 expect_eq("0x0004", dmi_memdev_size(2), 4ULL << 20) +
					 expect_eq("extended", dmi_memdev_size(3), 64ULL << 30) +
					 expect_eq("0x7fff short", dmi_memdev_size(4), 0x7fffULL << 20) +
					 expect_eq("empty", dmi_memdev_size(5), 0ULL) +
					 expect_eq("unknown", dmi_memdev_size(6), ~0ULL) +
					 expect_eq("too short to count", dmi_memdev_size(7), ~0ULL) +
					 expect_str("bank", bank, "BANK 0") + expect_str("device", device, "DIMM 0");
			  }),
		  "");
}

TEST(DmiScan, AStructureRunningPastTheTableIsNotDecoded)
{
	// The last structure's strings never end inside the table.
	auto table = concat({ bios("1", "01/01/10"), system_info("V", "P") });
	table.resize(table.size() - 2);
	EXPECT_EQ(scanned([&] { entry32(table, 2, 8, 2); },
			  [] {
				  return expect_str("bios", dmi_get_system_info(DMI_BIOS_VERSION), "1") +
					 expect_str("vendor", dmi_get_system_info(DMI_SYS_VENDOR), nullptr);
			  }),
		  "");
}

} // namespace
