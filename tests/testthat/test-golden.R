# Every registered routine against its recorded outputs: iterations, distance counts and the
# bits of every centroid must match exactly. A routine without a golden file is skipped with
# a note; record one with tools/record_golden.R.
data <- golden_data()
cases <- golden_cases()

for (name in names(golden_routines())) {
  test_that(paste("golden outputs are reproduced bit for bit:", name), {
    path <- golden_path(name)
    if (!file.exists(path)) skip(paste0("no golden file for ", name, "; run tools/record_golden.R"))
    want <- golden_read(path)
    expect_identical(sort(want$id), sort(cases$id))
    fun <- golden_routines()[[name]]
    for (i in seq_len(nrow(cases))) {
      got <- golden_run(fun, cases[i, ], data)
      ref <- want[want$id == got$id, ]
      expect_identical(got[-1], ref[-1], info = got$id, ignore_attr = TRUE)
    }
  })
}
