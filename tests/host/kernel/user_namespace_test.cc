// ID maps: lookups in maps of one, five and six extents (stored in place
// and in sorted arrays), and the conversions that use them.
#include <gtest/gtest.h>

#include <tarel/user_namespace.h>

namespace {

// A map of the given extents as the map writer stores it: in place up to
// five, else in two arrays sorted by inside and by outside ID.
struct map_fixture {
	struct uid_gid_extent forward[UID_GID_MAP_MAX_EXTENTS];
	struct uid_gid_extent reverse[UID_GID_MAP_MAX_EXTENTS];
	struct uid_gid_map map = {};

	map_fixture(std::initializer_list<struct uid_gid_extent> extents)
	{
		unsigned int n = 0;

		if (extents.size() <= UID_GID_MAP_MAX_BASE_EXTENTS) {
			for (const auto &e : extents)
				map.extent[n++] = e;
		} else {
			for (const auto &e : extents)
				forward[n] = reverse[n] = e, n++;
			std::sort(forward, forward + n,
				  [](const auto &a, const auto &b) { return a.first < b.first; });
			std::sort(reverse, reverse + n, [](const auto &a, const auto &b) {
				return a.lower_first < b.lower_first;
			});
			map.forward = forward;
			map.reverse = reverse;
		}
		map.nr_extents = n;
	}
};

struct lookup {
	const char *what;
	u32 id, count, down;
};

void check_down(map_fixture &f, std::initializer_list<lookup> cases)
{
	for (const auto &c : cases)
		EXPECT_EQ(map_id_range_down(&f.map, c.id, c.count), c.down) << c.what;
}

constexpr u32 NONE = (u32)-1;

TEST(IdMap, OneExtent)
{
	map_fixture f({ { 0, 100000, 1000 } });

	check_down(f, {
		{ "first", 0, 1, 100000 },
		{ "inside", 5, 1, 100005 },
		{ "last", 999, 1, 100999 },
		{ "past the end", 1000, 1, NONE },
		{ "range inside", 10, 20, 100010 },
		{ "range crossing the end", 990, 20, NONE },
	});
	EXPECT_EQ(map_id_up(&f.map, 100005), 5u);
	EXPECT_EQ(map_id_up(&f.map, 99999), NONE);
	EXPECT_EQ(map_id_up(&f.map, 101000), NONE);
}

// Five extents, inside IDs in a different order from outside ones.
TEST(IdMap, FiveExtentsInPlace)
{
	map_fixture f({ { 40, 1000, 10 }, { 0, 5000, 10 }, { 10, 2000, 10 }, { 20, 4000, 10 },
			{ 30, 3000, 10 } });

	ASSERT_EQ(f.map.nr_extents, 5u);
	check_down(f, {
		{ "first extent given", 45, 1, 1005 },
		{ "in the middle", 25, 1, 4005 },
		{ "range crossing two extents", 8, 4, NONE },
		{ "range at an extent's end", 16, 4, 2006 },
		{ "between none", 50, 1, NONE },
	});
	EXPECT_EQ(map_id_up(&f.map, 3009), 39u);
	EXPECT_EQ(map_id_up(&f.map, 3010), NONE);
}

TEST(IdMap, SixExtentsInSortedArrays)
{
	map_fixture f({ { 50, 100, 10 }, { 0, 600, 10 }, { 10, 500, 10 }, { 20, 400, 5 },
			{ 30, 300, 10 }, { 40, 200, 10 } });

	ASSERT_EQ(f.map.nr_extents, 6u);
	check_down(f, {
		{ "lowest", 0, 1, 600 },
		{ "highest", 59, 1, 109 },
		{ "middle", 33, 1, 303 },
		{ "in a hole", 26, 1, NONE },
		{ "range crossing two extents", 38, 4, NONE },
		{ "range into a hole", 22, 5, NONE },
		{ "range inside", 41, 9, 201 },
	});
	EXPECT_EQ(map_id_up(&f.map, 105), 55u);
	EXPECT_EQ(map_id_up(&f.map, 605), 5u);
	EXPECT_EQ(map_id_up(&f.map, 425), NONE);
}

TEST(IdMap, UnmappedReadsAsOverflow)
{
	map_fixture uid({ { 0, 100000, 1000 } }), gid({ { 0, 200000, 10 } });
	struct user_namespace ns = {};

	ns.uid_map = uid.map;
	ns.gid_map = gid.map;
	ns.level = 1;
	ns.parent = &init_user_ns;

	EXPECT_EQ(from_kuid(&ns, KUIDT_INIT(5)), (uid_t)-1);
	EXPECT_EQ(from_kuid_munged(&ns, KUIDT_INIT(5)), 65534u);
	EXPECT_EQ(from_kgid_munged(&ns, KGIDT_INIT(200011)), 65534u);
	EXPECT_EQ(from_kuid_munged(&ns, KUIDT_INIT(100007)), 7u);
	EXPECT_EQ(__kuid_val(make_kuid(&ns, 7)), 100007u);
	EXPECT_FALSE(uid_valid(make_kuid(&ns, 1000)));
	// The initial namespace maps everything but the invalid ID.
	EXPECT_EQ(from_kuid(&init_user_ns, KUIDT_INIT(4294967294U)), 4294967294U);
	EXPECT_FALSE(uid_valid(make_kuid(&init_user_ns, (uid_t)-1)));
}

} // namespace
