# A short demonstration: every algorithm of the build on the iris measurements, from the
# same three random starting centroids.
library(quarvel)
set.seed(1)
print(compare_kmeans(iris[, 1:4], k = 3))
