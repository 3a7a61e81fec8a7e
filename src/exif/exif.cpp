// placeholder until the EXIF reader lands
