samples/landscape.jpg
samples/rings.png
samples/checker.bmp
samples/portrait.jpg
samples/rings.tga
samples/landscape.pcx
