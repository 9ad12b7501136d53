#!/usr/bin/perl
# Prints the record numbers of tags of a compound index in walking order, as Debian's
# XBase::Index reads them, one line per tag: tag_order.pl FILE.CDX TAG[:num] ...
# (a tag is taken as character keys unless marked :num).
use strict;
use warnings;
use XBase::Index;

my $file = shift @ARGV;
for my $spec (@ARGV) {
  my ($tag, $type) = split /:/, $spec;
  my $index = XBase::Index->new($file, 'tag' => $tag,
                                'type' => (defined $type && $type eq 'num' ? 'N' : 'C'))
    or die "cannot open tag $tag of $file: " . XBase::Index->errstr . "\n";
  $index->prepare_select or die $index->errstr;
  my @records;
  while (my ($key, $record) = $index->fetch) { push @records, $record; }
  die $index->errstr if $index->errstr;
  print join(' ', @records), "\n";
}
