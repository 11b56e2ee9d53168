samples/landscape.jpg
samples/rings.png
samples/checker.bmp
samples/portrait.jpg
