/* The host benchmark program: registers every row with Google Benchmark
 * and runs them.  "--smoke" runs each row once with one operation per side
 * (the make-test check that every row still runs); other options are
 * Google Benchmark's own (--benchmark_filter, --benchmark_out, ...). */
#include "hostbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hostbench {

static std::vector<Row> &rows()
{
	static std::vector<Row> all;
	return all;
}

void add(Row row)
{
	for (const Row &r : rows())
		if (r.name == row.name) {
			fprintf(stderr, "host_bench: two rows named %s\n", row.name.c_str());
			exit(1);
		}
	rows().push_back(std::move(row));
}

static std::vector<void (*)()> &groups()
{
	static std::vector<void (*)()> all;
	return all;
}

Registrar::Registrar(void (*fn)())
{
	groups().push_back(fn);
}

} // namespace hostbench

namespace {

using clock_type = std::chrono::steady_clock;

double elapsed(clock_type::time_point since)
{
	return std::chrono::duration<double>(clock_type::now() - since).count();
}

/* Seconds taken by n operations of one side: in one stretch, or one by one
 * after the row's untimed preparation. */
double time_side(const hostbench::Ops &ops, const std::function<void()> &prepare, size_t n)
{
	if (!prepare) {
		auto t0 = clock_type::now();
		ops(n);
		return elapsed(t0);
	}
	double total = 0;
	for (size_t i = 0; i < n; i++) {
		prepare();
		auto t0 = clock_type::now();
		ops(1);
		total += elapsed(t0);
	}
	return total;
}

/* Operations per timed stretch: enough that reading the clock costs
 * little beside them. */
size_t batch_for(const hostbench::Row &row)
{
	if (row.prepare)
		return 1;
	size_t n = 1;
	while (n < (1u << 24) && time_side(row.tarel, nullptr, n) < 20e-6)
		n *= 2;
	return n;
}

void run_row(benchmark::State &state, const hostbench::Row *row, bool smoke)
{
	size_t batch = smoke ? 1 : batch_for(*row);
	double tarel = 0, other = 0;
	size_t ops = 0;

	for (auto _ : state) {
		double a = time_side(row->tarel, row->prepare, batch);
		double b = time_side(row->other, row->prepare, batch);
		tarel += a;
		other += b;
		ops += batch;
		state.SetIterationTime(a + b);
	}
	state.counters["tarel_ns"] = tarel * 1e9 / ops;
	state.counters["other_ns"] = other * 1e9 / ops;
	state.counters["ratio"] = tarel > 0 ? other / tarel : 0;
	state.SetLabel(row->counterpart + (row->context ? " (context)" : ""));
}

} // namespace

int main(int argc, char **argv)
{
	bool smoke = false;
	int kept = 1;

	for (int i = 1; i < argc; i++) {
		if (!strcmp(argv[i], "--smoke"))
			smoke = true;
		else
			argv[kept++] = argv[i];
	}
	argc = kept;
	for (auto group : hostbench::groups())
		group();
	for (const hostbench::Row &row : hostbench::rows()) {
		auto *b = benchmark::RegisterBenchmark(row.name.c_str(), run_row, &row, smoke);
		b->UseManualTime();
		if (smoke)
			b->Iterations(1);
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
