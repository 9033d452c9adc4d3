# Lloyd k-means on the iris measurements, from the first three flowers as seeds.
library(quarvel)
x <- as.matrix(iris[, 1:4])
fit <- cpp_lloyd_kmeans(x, 3L, 0, 100L, "sequential", 0L, TRUE)
print(fit[c("centroids", "iterations", "distance_calculations")])
print(table(cluster = fit$cluster, species = iris$Species))
